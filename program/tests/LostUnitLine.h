// A line recorded while a unit goes, read back as a person would check it:
// the unit timings of such a run, the line's raw and txt files read with the
// recorder's own reader, what a person does and sees while it records, the
// shared run of a unit lost while a line records, and a sounder of several
// units installed on the user's road. A test target that includes it defines
// ZVREG_PATH and ZELVAR_QY42_UNIT_REG, as UserRoad.h asks.
#pragma once

#include "recording/DatagramReader.h"
#include "recording/Store.h"
#include "sim/geo/GeoSimulator.h"
#include "sim/hxu/HxuSimulator.h"
#include "sim/nvu/NvuSimulator.h"
#include "sim/qy42/QY42Simulator.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"
#include "transceivers/GEO.h"
#include "transceivers/HXU.h"
#include "transceivers/QY42.h"
#include "transceivers/TransceiverInstallation.h"

#include "app/ui/MainFrame.h"
#include "app/ui/StatusBarWidget.h"
#include "base/AppIds.h"
#include "display/DepthDoc.h"
#include "display/EchogramDoc.h"
#include "display/ui/DepthView.h"
#include "display/ui/EchogramView.h"
#include "engine/Channel.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/UserRoad.h"
#include "recording/tests/StoreFixture.h"
#include "transceivers/tests/DruDriverInstall.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

using namespace shelltest;

namespace lostunit {

namespace fs = std::filesystem;
using nettest::Checks;
using zv::recording::FileTime;

// Rounds of the sounder while the unit is gone, each a ping the unit gave
// up (a unit whose link is down holds the rounds instead).
constexpr std::uint64_t kRoundsWhileGone = 5;
// Pings of each channel recorded before the unit goes, and after it is back.
constexpr std::size_t kPingsRecorded = 3;

UnitTimings LostUnitTimings()
{
    UnitTimings t = NetworkUnitTimings();
    // Six silent waits tell the HXU unit's loss.
    t.hxuReceiveWaitMs = 200;
    // The GEO unit's silence after a trigger before its ping is given up.
    t.geoSilenceMs = 500;
    return t;
}

// A recorded line read back with the recorder's own reader: each channel's
// ping times in file order, and the txt file's depth rows.
struct SLine
{
    std::map<unsigned, std::vector<FileTime>> pings;
    std::size_t samples = 0;       // "RAW0" datagrams
    std::size_t rows = 0;          // txt depth rows
    std::size_t zeroTimeRows = 0;  // of them at the file time 0
    std::size_t skippedBytes = 0;  // not a whole datagram

    // Records of no ping: a ping time of 0, or a channel's ping again (at a
    // time not after its last one), each as its channel and its place among
    // the channel's pings; of every channel, or their count of every channel
    // or of the channels given (a unit's).
    std::vector<std::pair<unsigned, std::size_t>> InventedRecords() const
    {
        std::vector<std::pair<unsigned, std::size_t>> invented;
        for (const auto& [channel, times] : pings)
            for (std::size_t i = 0; i < times.size(); ++i)
                if (times[i] == 0 || (i > 0 && times[i] <= times[i - 1]))
                    invented.emplace_back(channel, i);
        return invented;
    }
    std::size_t Invented() const { return InventedRecords().size(); }
    std::size_t Invented(const std::vector<unsigned>& channels) const
    {
        const auto invented = InventedRecords();
        return static_cast<std::size_t>(std::count_if(invented.begin(), invented.end(), [&](const auto& record) {
            return std::find(channels.begin(), channels.end(), record.first) != channels.end();
        }));
    }
    // Pings of a channel at times after `from` and before `to`.
    std::size_t Between(unsigned channel, FileTime from, FileTime to) const
    {
        std::size_t n = 0;
        if (auto it = pings.find(channel); it != pings.end())
            for (FileTime t : it->second)
                n += t > from && t < to ? 1 : 0;
        return n;
    }
    std::size_t Between(FileTime from, FileTime to) const
    {
        std::size_t n = 0;
        for (const auto& entry : pings)
            n += Between(entry.first, from, to);
        return n;
    }
    // Pings of the channels (a unit's) at times after `from` and before `to`:
    // in all, and of the channel with the fewest.
    std::size_t Between(const std::vector<unsigned>& channels, FileTime from, FileTime to) const
    {
        std::size_t n = 0;
        for (unsigned c : channels)
            n += Between(c, from, to);
        return n;
    }
    std::size_t FewestBetween(const std::vector<unsigned>& channels, FileTime from, FileTime to) const
    {
        std::size_t fewest = channels.empty() ? 0 : SIZE_MAX;
        for (unsigned c : channels)
            fewest = std::min(fewest, Between(c, from, to));
        return fewest;
    }
    // The fewest pings of a channel after `from`.
    std::size_t FewestAfter(FileTime from) const
    {
        std::size_t fewest = pings.empty() ? 0 : SIZE_MAX;
        for (const auto& entry : pings)
            fewest = std::min(fewest, Between(entry.first, from, UINT64_MAX));
        return fewest;
    }
};

// A line read as it is recorded: each read takes only what its files have
// gained since the last, up to their last whole datagram and row, so that a
// long line is followed without reading it all again. Bytes after the last
// whole datagram count as skipped until a datagram completes them.
class CLineReader
{
public:
    explicit CLineReader(fs::path folder) : m_folder(std::move(folder)) {}

    const SLine& Read()
    {
        m_line.skippedBytes = 0;
        for (const fs::path& raw : zv::recording::test::FilesWith(m_folder, ".raw")) {
            SFile& file = m_files[raw];
            const std::vector<std::uint8_t> bytes = From(raw, file.done);
            zv::recording::CDatagramReader reader(bytes.data(), bytes.size());
            zv::recording::SDatagramView v;
            std::size_t end = 0, skipped = 0;
            while (reader.Next(v)) {
                end = reader.Offset();
                skipped = reader.SkippedBytes();
                zv::recording::SSampleView sample;
                if (v.type != zv::recording::kTypeRAW0 || !zv::recording::CDatagramReader::ParseSample(v, sample))
                    continue;
                m_line.pings[sample.header.channel].push_back(v.time);
                ++m_line.samples;
            }
            file.done += end;
            file.skipped += skipped;
            m_line.skippedBytes += file.skipped + (bytes.size() - end);
        }
        for (const fs::path& txt : zv::recording::test::FilesWith(m_folder, ".txt")) {
            SFile& file = m_files[txt];
            const std::vector<std::uint8_t> bytes = From(txt, file.done);
            std::size_t start = 0;
            for (std::size_t end; (end = Find(bytes, '\n', start)) != bytes.size(); start = end + 1) {
                const std::string row(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(end));
                // "ddMMyyyy\t\t\tHHmmss.cc\t\t\t,depth,kHz"; the received
                // sentences between them are left out.
                if (row.find("\t\t\t,") == std::string::npos)
                    continue;
                ++m_line.rows;
                m_line.zeroTimeRows += row.rfind("01011601", 0) == 0 ? 1 : 0;
            }
            file.done += start;
        }
        return m_line;
    }

private:
    struct SFile
    {
        std::size_t done = 0;     // bytes read and counted
        std::size_t skipped = 0;  // of them not a whole datagram
    };

    static std::vector<std::uint8_t> From(const fs::path& path, std::size_t offset)
    {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::size_t Find(const std::vector<std::uint8_t>& bytes, std::uint8_t byte, std::size_t from)
    {
        const auto at = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), byte);
        return static_cast<std::size_t>(at - bytes.begin());
    }

    fs::path m_folder;
    std::map<fs::path, SFile> m_files;
    SLine m_line;
};

SLine ReadLine(const fs::path& folder)
{
    return CLineReader(folder).Read();
}

// What a person does and sees while a line records.
class CByHand
{
public:
    CByHand(CRoad& road, app::CProgram& program) : m_road(road), m_program(program) {}

    Checks& check() { return m_road.check; }

    // Does what opens a modal dialog (`open`), answering the dialog with
    // `answer`.
    bool Answering(const std::function<void()>& open, const std::function<bool(QWidget&)>& answer,
                   const std::string& what)
    {
        bool answered = false;
        QTimer hand;
        hand.setInterval(10);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget(); w && !answered)
                answered = answer(*w);
        });
        hand.start();
        open();
        WaitFor([&] { return answered && QApplication::activeModalWidget() == nullptr; }, 10000);
        return check()(answered, what);
    }

    // Runs a menu command (only while its item can be pressed), answering
    // the modal dialog it opens with `answer`.
    bool Command(unsigned id, const std::function<bool(QWidget&)>& answer, const std::string& what)
    {
        app::CMainFrame* frame = m_program.Frame();
        if (!check()(frame && frame->QueryCommand(id).enabled, what + ": the menu item can be pressed"))
            return false;
        return Answering([&] { frame->RunCommand(id); }, answer, what);
    }

    // A right click on each depth row of the unit's channels, and in the
    // "Bottom Detector" it opens "Bottom Lost Warning" and both depth
    // alarms ticked, the minimum at `minimum` m and the maximum at the
    // detector's deepest, OK.
    bool SwitchOnDepthAlarms(const CTransceiver& unit, double minimum)
    {
        const auto answer = [minimum](QWidget& dialog) {
            if (dialog.objectName() != "CBottomDetectorDialog")
                return false;
            for (const char* name : {"IDC_BOTTOM_LOST", "IDC_MIN_ALARM", "IDC_MAX_ALARM"})
                if (auto* box = dialog.findChild<QCheckBox*>(name); box && !box->isChecked())
                    box->click();
            dialog.findChild<QLineEdit*>("IDC_MIN_ALARM_DEPTH")->setText(QString::number(minimum));
            dialog.findChild<QLineEdit*>("IDC_MAX_ALARM_DEPTH")
                ->setText(dialog.findChild<QLineEdit*>("IDC_MAX_DEPTH")->text());
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return true;
        };
        std::size_t rows = 0;
        for (CDepthView* view : m_program.Frame()->findChildren<CDepthView*>()) {
            CDepthDoc* doc = view->GetDocument();
            if (!doc || !doc->GetChannel() || doc->GetChannel()->GetTransceiver() != &unit)
                continue;
            // Below the channel's names, left of its depth.
            const QPoint at(2, view->height() - 2);
            Answering([&] { QTest::mouseClick(view, Qt::RightButton, {}, at); }, answer,
                      "\"Bottom Detector\" of " + doc->GetChannel()->GetChannelName() + "'s depth row");
            const CDepthDoc::AlarmSettings on = doc->GetAlarmSettings();
            rows += on.bottomLost && on.minimumOn && on.maximumOn ? 1 : 0;
        }
        return check()(rows >= static_cast<std::size_t>(unit.GetChannelCount()),
                       "the bottom-lost warning and the depth alarms on for the unit's depth rows: " +
                           std::to_string(rows));
    }

    // The bottom-lost warning or a depth alarm the status bar shows now;
    // empty for none.
    std::string DepthAlarmShown() const
    {
        for (const char* text : {"Bottom lost", "Bottom minimum Depth", "Bottom maximum Depth"})
            if (Showing(text))
                return text;
        return {};
    }

    // "Operation..." -> "Synchronize with logfile" ticked, OK: the message
    // pane shows status messages from now on.
    bool ShowStatusMessages()
    {
        return Command(
            app::cmd::OPERATION,
            [](QWidget& dialog) {
                auto* sync = dialog.findChild<QCheckBox*>("1361");
                if (!sync)
                    return false;
                if (!sync->isChecked())
                    sync->click();
                Control<QPushButton>(dialog, IDOK)->click();
                return true;
            },
            "\"Synchronize with logfile\" ticked in \"Operation...\"");
    }

    // "Store..." -> "Save Raw Data", "Save Text Data" and the boxes of
    // `more`, OK; a click on the line counter; then the line records until
    // each channel has kPingsRecorded pings in it.
    bool StartLine(const std::vector<int>& more = {})
    {
        std::vector<int> boxes = {1151, 1517};
        boxes.insert(boxes.end(), more.begin(), more.end());
        const bool stored = Command(
            app::cmd::STORE,
            [&](QWidget& dialog) {
                if (dialog.objectName() != "157")
                    return false;
                for (int id : boxes)
                    if (auto* box = Control<QCheckBox>(dialog, id); box && !box->isChecked())
                        box->click();
                Control<QPushButton>(dialog, IDOK)->click();
                return true;
            },
            "\"Store...\" with raw and text data");
        if (!stored)
            return false;
        ClickLineCounter();
        if (!check()(WaitFor([&] { return CProgramChild::Recording(m_program); }, 10000), "the line records"))
            return false;
        std::string raw;
        WaitFor(
            [&] {
                m_program.Recorder().With([&](zv::recording::CStore& s) { raw = s.GetFilePath(); });
                return !raw.empty();
            },
            20000);
        if (!check()(!raw.empty(), "a raw file opened"))
            return false;
        m_line = CLineReader(fs::path(raw).parent_path());
        return check()(WaitFor([&] { return Line().FewestAfter(0) >= kPingsRecorded; }, 30000),
                       "pings of every channel recorded");
    }

    // A click on the line counter again: the line's files close.
    bool EndLine()
    {
        ClickLineCounter();
        return check()(WaitFor([&] { return !CProgramChild::Recording(m_program); }, 10000), "the line ended");
    }

    // The status bar shows `text` now: a status message in the message
    // pane, or an alarm.
    bool Showing(const std::string& text) const
    {
        app::CStatusBarWidget* bar = m_program.Frame() ? m_program.Frame()->StatusBarWidget() : nullptr;
        if (bar)
            for (QLabel* label : bar->findChildren<QLabel*>())
                if (!label->isHidden() && label->text().toStdString() == text)
                    return true;
        return false;
    }

    // The most columns an echogram has made, drawn or on their way to its
    // views (which take them later on a busy machine).
    std::uint64_t EchogramColumns() const
    {
        std::uint64_t most = 0;
        for (CEchogramView* view : m_program.Frame()->findChildren<CEchogramView*>())
            if (view->GetDocument())
                most = std::max(most, view->GetDocument()->GetColumnsMade());
        return most;
    }

    // The line as it is on disk now.
    const SLine& Line() { return m_line.Read(); }

    // Waits until every channel has kPingsRecorded pings after `from`.
    bool PingsAfter(FileTime from, const std::string& what)
    {
        return check()(WaitFor([&] { return Line().FewestAfter(from) >= kPingsRecorded; }, 60000),
                       what + ": " + std::to_string(Line().FewestAfter(from)) + " pings of a channel");
    }

private:
    void ClickLineCounter()
    {
        QLabel* pane = m_program.Frame()->StatusBarWidget()->PaneLabel(app::ids::LINE_COUNTER);
        if (check()(pane != nullptr, "the line counter"))
            QTest::mouseClick(pane, Qt::LeftButton);
    }

    CRoad& m_road;
    app::CProgram& m_program;
    CLineReader m_line{fs::path()};
};

// What any finished line holds: whole datagrams, no record of a ping that
// was not made, no txt depth row at the time 0.
void CheckNothingInvented(Checks& check, const SLine& line)
{
    check.Equal(line.skippedBytes, 0u, "the raw file holds whole datagrams only");
    check.Equal(line.Invented(), 0u, "records of pings that were not made (a copy of a channel's ping, or time 0)");
    check.Equal(line.zeroTimeRows, 0u, "txt depth rows at the time 0");
}

// What the finished line of a unit lost holds: no record of a ping the unit did not make,
// none of any ping while it was gone (from `gone` to `back`), a txt depth
// row for each recorded ping of a channel, at its time.
void CheckTheLine(Checks& check, const SLine& line, FileTime gone, FileTime back)
{
    CheckNothingInvented(check, line);
    check.Equal(line.Between(gone, back), 0u, "pings recorded while the unit was gone");
    check.Equal(line.rows, line.samples, "a txt depth row for each channel's ping");
}

// The part every unit shares, after its installation: recording on, the
// unit gone (`lose`), the loss told as `loss`, the rounds of a sounder that
// goes on without it (`rounds`, 0 for a unit that holds them), the unit
// back when `back` is given, and the line checked. A unit that tells a
// fault of its own rather than a loss (`toldAsFault`, the card) is gone
// once the fault shows.
void LoseTheUnit(CRoad& road, app::CProgram& program, const std::function<void()>& lose, const std::string& loss,
                 std::uint64_t rounds, const std::function<bool()>& back = {}, bool toldAsFault = false)
{
    Checks& check = road.check;
    CByHand hand(road, program);
    if (!hand.ShowStatusMessages() || !hand.StartLine())
        return;
    CEchoSounder* sounder = program.Operation().GetEchoSounder();
    if (!check(sounder != nullptr, "a sounder"))
        return;
    const CTransceiver* unit = sounder->GetTransceiverCount() == 1 ? sounder->GetTransceiver(0) : nullptr;
    if (!check(unit != nullptr, "the sounder's one unit"))
        return;
    lose();
    // The unit is gone once its loss is told: a ping it sent before it went
    // is still the unit's, though a busy machine may take it in (and date
    // it) only after. A loss told by mistake before it went, and taken back
    // since, is not this one.
    FileTime gone = 0;
    // The steps while the unit is gone run on a timer: a network unit is
    // waited for in the program's search dialog, whose loop a wait of the
    // test would sit under until the unit is back.
    enum class Step { LossTold, Settled, Rounds, Done } step = Step::LossTold;
    std::uint64_t columns = 0, columnsAfter = 0, from = 0;
    FileTime returned = 0;
    bool isBack = !back;
    QTimer steps;
    steps.setInterval(20);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (step == Step::LossTold && hand.Showing(loss) && (toldAsFault || unit->IsLost())) {
            gone = CFileTime::Now();
            from = sounder->GetPingCount();
            step = Step::Settled;
        }
        // The unit's last ping may be in the round under way when its loss
        // is told: the columns are counted from the round after it.
        if (step == Step::Settled && (rounds == 0 || sounder->GetPingCount() > from)) {
            columns = hand.EchogramColumns();
            from = sounder->GetPingCount();
            step = Step::Rounds;
        }
        if (step == Step::Rounds && sounder->GetPingCount() >= from + rounds) {
            columnsAfter = hand.EchogramColumns();
            returned = CFileTime::Now();
            if (back)
                isBack = back();
            step = Step::Done;
        }
    });
    steps.start();
    WaitFor([&] { return step == Step::Done; }, 120000);
    steps.stop();
    check(step != Step::LossTold, "the loss told: \"" + loss + "\" in the status bar, the unit lost");
    check(step == Step::Done,
          "the sounder goes on without the unit: " + std::to_string(sounder->GetPingCount() - from) + " rounds of " +
              std::to_string(rounds));
    check.Equal(columnsAfter, columns, "echogram columns while the unit is gone");
    if (!check(isBack, "the unit back"))
        return;
    if (back)
        hand.PingsAfter(returned, "pings of the unit back recorded into the line");
    hand.EndLine();
    CheckTheLine(check, hand.Line(), gone, returned);
    road.Stop(program);
}

// What the depth rows of a unit's channels show now.
std::vector<CDepthDoc::SShownDepth> DepthRows(app::CProgram& program, const CTransceiver& unit)
{
    std::vector<CDepthDoc::SShownDepth> rows;
    for (CDepthView* view : program.Frame()->findChildren<CDepthView*>())
        if (CDepthDoc* doc = view->GetDocument();
            doc && doc->GetChannel() && doc->GetChannel()->GetTransceiver() == &unit && doc->Shown().number)
            rows.push_back(doc->Shown());
    return rows;
}

bool RowsShowBottom(app::CProgram& program, const CTransceiver& unit)
{
    const auto rows = DepthRows(program, unit);
    return rows.size() == static_cast<std::size_t>(unit.GetChannelCount()) &&
           std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.bottomFound && r.depth > 0.0; });
}

bool RowsShowNoDepth(app::CProgram& program, const CTransceiver& unit)
{
    const auto rows = DepthRows(program, unit);
    return rows.size() == static_cast<std::size_t>(unit.GetChannelCount()) &&
           std::all_of(rows.begin(), rows.end(), [](const auto& r) { return !r.bottomFound && r.depth == 0.0; });
}

// The units of a sounder of several, each on an address of its own; the
// HXU unit shares the broadcast port with the deck unit of the road's
// address.
enum class EUnit { Geo, Hxu, QY42 };

constexpr std::uint32_t kHxuAddress = 0x7F000003;   // 127.0.0.3
constexpr std::uint32_t kQY42Address = 0x7F000004;  // 127.0.0.4

const char* Name(EUnit unit)
{
    switch (unit) {
    case EUnit::Geo:
        return "GEO";
    case EUnit::Hxu:
        return "HXU";
    case EUnit::QY42:
        return "QY42";
    }
    return "";
}

const char* LossText(EUnit unit)
{
    switch (unit) {
    case EUnit::Geo:
        return "Lost contact with GEO transceiver";
    case EUnit::Hxu:
        return "Lost contact with HXU transceiver";
    case EUnit::QY42:
        return "Lost contact with the network transceiver";
    }
    return "";
}

// The lines "Transceiver..." lists of a unit.
int Lines(EUnit unit)
{
    return unit == EUnit::Geo ? 4 : unit == EUnit::Hxu ? 2 : 1;
}

CHxuSimulator::Settings HxuBeside()
{
    CHxuSimulator::Settings settings = ReadmeHxuUnit();
    settings.address = kHxuAddress;
    return settings;
}

// The QY42 unit's bottom is its own: its 200 kHz depth rows are told from
// the GEO tow fish's by their depth.
constexpr double kQY42BottomDepth = 20.0;

CQY42Simulator::Settings QY42Beside()
{
    CQY42Simulator::Settings settings;
    settings.address = kQY42Address;
    settings.bottomDepth = kQY42BottomDepth;
    return settings;
}

// The README's QY42 channel, entered with zvreg as it imports it, on the
// address of the QY42 unit beside the other.
bool ImportQY42ChannelBeside(CRoad& road)
{
    std::ifstream in(ZELVAR_QY42_UNIT_REG);
    std::stringstream text;
    text << in.rdbuf();
    std::string entry = text.str();
    const std::string road42 = "\"HXUIPAddress\"=dword:7f000002";
    const auto at = entry.find(road42);
    if (!road.check(at != std::string::npos, "the unit address in the README's QY42 entry"))
        return false;
    char address[9];
    std::snprintf(address, sizeof address, "%08x", kQY42Address);
    entry.replace(at, road42.size(), std::string("\"HXUIPAddress\"=dword:") + address);
    const fs::path file = road.env.Root() / "qy42-beside.reg";
    std::ofstream(file) << entry;
    return road.check(Zvreg("import '" + file.string() + "'"), "zvreg import of the QY42 unit's channel");
}

template <typename Unit>
Unit* UnitOf(CEchoSounder& sounder)
{
    for (int i = 0; i < sounder.GetTransceiverCount(); ++i)
        if (auto* unit = dynamic_cast<Unit*>(sounder.GetTransceiver(i)))
            return unit;
    return nullptr;
}

// The line's channel numbers of a unit's channels.
std::vector<unsigned> LineChannels(const CTransceiver& unit)
{
    std::vector<unsigned> numbers;
    for (int i = 0; i < unit.GetChannelCount(); ++i)
        numbers.push_back(static_cast<unsigned>(unit.GetChannelId(i)->GetChannelId() + 1));
    return numbers;
}

// Units' simulators, the program with the units installed through
// "Transceiver..." (a QY42 unit's channel entered with zvreg first, the
// GEO unit's deck unit enabled in the dialog) and pinging, and, with Up, a
// line recording.
struct SUnits
{
    CRoad road;
    // The units' waits the program starts with.
    UnitTimings timings = LostUnitTimings();
    // The sounder's wait for an internal trigger, in 100 ns; 0 for its own.
    std::int64_t internalTriggerTimeout = 0;
    // The GEO unit's simulator as each start makes it.
    CGeoSimulator::Settings geoSettings = RoadUnit<CGeoSimulator>();
    // The QY42 unit's simulator as each start makes it.
    CQY42Simulator::Settings qy42Settings = QY42Beside();
    std::optional<CGeoSimulator> geoSim;
    std::optional<CHxuSimulator> hxuSim;
    std::optional<CQY42Simulator> qy42Sim;
    std::unique_ptr<app::CProgram> program;
    std::optional<CByHand> hand;
    CEchoSounder* sounder = nullptr;

    bool StartSimulator(EUnit unit)
    {
        switch (unit) {
        case EUnit::Geo:
            return road.check(geoSim.emplace(geoSettings).Start(), "GEO simulator on 127.0.0.2");
        case EUnit::Hxu:
            return road.check(hxuSim.emplace(HxuBeside()).Start(), "HXU simulator on 127.0.0.3");
        case EUnit::QY42:
            return road.check(qy42Sim.emplace(qy42Settings).Start(), "QY42 simulator on 127.0.0.4");
        }
        return false;
    }

    void StopSimulator(EUnit unit)
    {
        switch (unit) {
        case EUnit::Geo:
            geoSim.reset();
            break;
        case EUnit::Hxu:
            hxuSim.reset();
            break;
        case EUnit::QY42:
            qy42Sim.reset();
            break;
        }
    }

    CTransceiver* Unit(EUnit unit) const
    {
        switch (unit) {
        case EUnit::Geo:
            return UnitOf<CGEO>(*sounder);
        case EUnit::Hxu:
            return UnitOf<CHXU>(*sounder);
        case EUnit::QY42:
            return UnitOf<CQY42>(*sounder);
        }
        return nullptr;
    }

    // The units installed and pinging, the status messages shown.
    bool Pinging(const std::vector<EUnit>& units)
    {
        Checks& check = road.check;
        for (EUnit unit : units)
            if (!StartSimulator(unit))
                return false;
        const auto has = [&](EUnit u) { return std::find(units.begin(), units.end(), u) != units.end(); };
        if (has(EUnit::QY42) && !ImportQY42ChannelBeside(road))
            return false;
        auto options = TestProgramOptions({"QY310"});
        options.unitTimings = timings;
        if (internalTriggerTimeout)
            options.triggerTimeouts.internal = internalTriggerTimeout;
        program = road.Start(std::move(options), "QY310 started");
        if (!program)
            return false;
        // The deck unit enabled first; the line of a QY42 unit listed then
        // gets its transducer too, or the dialog's OK drops it.
        if (has(EUnit::Geo))
            CProgramChild::InstallFromTheMenu(*program, [](CTransceiverInstallDlg& dialog) {
                CProgramChild::FirstTransducerOnEveryLine(dialog);
                EnableTheDeckUnit(dialog);
            });
        int lines = 0;
        std::string names;
        for (EUnit unit : units) {
            lines += Lines(unit);
            names += std::string(names.empty() ? "the " : " and the ") + Name(unit);
        }
        check.Equal(CProgramChild::InstallFromTheMenu(*program, CProgramChild::FirstTransducerOnEveryLine), lines,
                    names + " unit's lines listed");
        sounder = PingingSounder(*program, 5);
        if (!check(sounder != nullptr, "pinging"))
            return false;
        for (EUnit unit : units)
            if (!check(Unit(unit) != nullptr, std::string("a ") + Name(unit) + " unit in the sounder"))
                return false;
        hand.emplace(road, *program);
        return hand->ShowStatusMessages();
    }

    // Two units pinging and a line recording.
    bool Up(EUnit a, EUnit b) { return Pinging({a, b}) && hand->StartLine(); }
};

}  // namespace lostunit
