// The history print across a unit's loss, as a person meets it on a vessel
// with two units: a GEO deck unit beside a QY42 unit, both installed on the
// user's road, the history printing switched on with a click on the H
// pane, then the GEO unit goes silent. While it is lost the page goes on
// with the QY42 unit's pings: the GEO channels' strips keep in step in
// paper colour, none prints its last column again, and a page begun while
// it is lost takes the time of a ping made.
#include "program/tests/LostUnitLine.h"

#include "display/PrinterDoc.h"
#include "display/ui/PrinterView.h"

#include <gtest/gtest.h>

namespace {

using namespace lostunit;

// Rounds the QY42 unit makes on the page begun while the GEO unit is lost.
constexpr int kRoundsWhileLost = 10;
// The silent GEO unit is given up once the sounder has waited for its
// trigger as long as it would for an internal one.
constexpr std::int64_t kInternalTriggerTimeout = 8000000;  // 0.8 s

// A strip of the history page: its rows and whose channel it prints.
struct SStrip
{
    int top = 0, rows = 0;
    const CTransceiver* unit = nullptr;
};

// The strips of the history page as it stacks them: from row 4 down, each
// as high as it was last drawn, four separator rows between.
std::vector<SStrip> HistoryStrips(CPrinterDoc& printer, int pageRows)
{
    std::vector<SStrip> strips;
    int row = 4;
    for (const CPrinterDoc::SViewAndRange& entry : printer.ViewList()) {
        const CEchogramDoc* doc = entry.view->GetPrintedDocument();
        if (!doc || doc->m_frozen)
            continue;
        strips.push_back({row, entry.height[1], doc->GetChannel() ? doc->GetChannel()->GetTransceiver() : nullptr});
        row += entry.height[1];
        if (row + 4 <= pageRows - CPageRenderer::kHeaderHeight)
            row += 4;
    }
    return strips;
}

// Pixels of a strip's column that are not paper.
int Printed(const CPrinterPage& page, int x, const SStrip& strip)
{
    int n = 0;
    for (int y = strip.top; y < strip.top + strip.rows; ++y)
        n += page.Pixel(x, y) != CPrinterView::kPaperColour ? 1 : 0;
    return n;
}

int HistoryPrintAcrossALoss()
{
    SUnits units;
    units.internalTriggerTimeout = kInternalTriggerTimeout;
    Checks& check = units.road.check;
    if (!units.Pinging({EUnit::Geo, EUnit::QY42}))
        return check.failures;
    app::CProgram& program = *units.program;
    CEchoSounder& sounder = *units.sounder;
    const CTransceiver* geo = units.Unit(EUnit::Geo);
    const CTransceiver* qy42 = units.Unit(EUnit::QY42);
    CPrinterDoc& printer = program.PrinterDoc();
    CPrinterView& history = program.HistoryView();
    QLabel* hPane = program.Frame()->StatusBarWidget()->PaneLabel(app::ids::H_COUNTER);
    if (!check(hPane != nullptr, "the H pane"))
        return check.failures;
    const auto clickH = [&] { QTest::mouseClick(hPane, Qt::LeftButton); };

    clickH();
    check(printer.HasPrintingView(), "a click on the H pane starts the history");
    check(WaitFor([&] { return history.GetCurrentColumn() >= 3; }, 30000), "the history prints both units' pings");

    units.geoSim->SetFault(CGeoSimulator::Fault::Silent);
    // A loss told by mistake before it went silent, and taken back since,
    // is not this one.
    check(WaitFor([&] { return units.hand->Showing(LossText(EUnit::Geo)) && geo->IsLost(); }, 30000),
          "the loss told: \"" + std::string(LossText(EUnit::Geo)) + "\" in the status bar, the unit lost");
    // The GEO unit's last ping may be in the round under way when its loss
    // is told: the page begins after the round after it.
    const auto roundTold = sounder.GetPingCount();
    check(WaitFor([&] { return sounder.GetPingCount() > roundTold + 1; }, 30000), "a round after the loss told");
    CChannel* qy42Channel = nullptr;
    for (int i = 0; i < sounder.GetChannelCount(); ++i)
        if (sounder.GetChannel(i)->GetTransceiver() == qy42)
            qy42Channel = sounder.GetChannel(i);
    if (!check(qy42Channel != nullptr, "the QY42 unit's channel"))
        return check.failures;
    // The GEO channels' last ping: every round after it comes later, the
    // rounds of the page among them.
    FileTime geoLast = 0;
    for (int i = 0; i < sounder.GetChannelCount(); ++i)
        if (sounder.GetChannel(i)->GetTransceiver() == geo)
            geoLast = std::max(geoLast, sounder.GetChannel(i)->GetPingTime());
    clickH();
    clickH();
    check(printer.HasPrintingView(), "two clicks on the H pane: the page so far written, a new one begun");
    const int pings = qy42Channel->GetPingCount();
    check(WaitFor(
              [&] {
                  return qy42Channel->GetPingCount() >= pings + kRoundsWhileLost &&
                         history.GetCurrentColumn() >= kRoundsWhileLost / 2;
              },
              60000),
          "the QY42 unit pings on into the page: " + std::to_string(history.GetCurrentColumn()) + " columns");

    const CPrinterPage page = history.GetPage();
    const int columns = history.GetCurrentColumn();
    const std::vector<SStrip> strips = HistoryStrips(printer, page.Height());
    int geoStrips = 0, qy42Strips = 0, geoPrinted = 0, qy42Printed = 0;
    for (const SStrip& strip : strips) {
        if (strip.unit != geo && strip.unit != qy42)
            continue;
        ++(strip.unit == geo ? geoStrips : qy42Strips);
        int& printed = strip.unit == geo ? geoPrinted : qy42Printed;
        for (int x = 0; x < columns; ++x)
            printed += Printed(page, x, strip);
    }
    check(geoStrips > 0 && qy42Strips > 0,
          "strips of both units on the page: " + std::to_string(geoStrips) + " and " + std::to_string(qy42Strips));
    check.Equal(geoPrinted, 0, "pixels of the lost GEO unit's strips that are not paper");
    check(qy42Printed > 0, "the QY42 unit's strips print its pings");
    // The page's time: a ping of the QY42 unit's channel made after the GEO
    // unit's loss (a round still on its way to the page when it began may
    // be its first), never the GEO channels' last.
    const FileTime pageStart = history.GetPageStart();
    check(pageStart > geoLast,
          "the page's time is that of a ping made since the loss: " +
              std::to_string((static_cast<std::int64_t>(pageStart) - static_cast<std::int64_t>(geoLast)) / 10000) +
              " ms after the GEO unit's last ping");
    clickH();
    check(!printer.HasPrintingView(), "a click on the H pane stops the history");
    units.road.Stop(program);
    return check.failures;
}

}  // namespace

TEST(LostUnitRoads, AHistoryPrintAcrossALossPrintsNoColumnOfTheLostUnitAgain)
{
    nettest::RunNamespaceTest([] { return HistoryPrintAcrossALoss(); });
}
