// The windows a unit opens while the sounder starts, when the program
// closes with no one to answer them: the open one ends with its own Cancel
// (or No), and each asked for later answers so at once, never shown.
#include "transceivers/ui/HXUNoContactDialog.h"
#include "transceivers/ui/HXUReprogramDialog.h"
#include "transceivers/ui/NvuUpgradeFirmware.h"
#include "transceivers/ui/SearchNVU.h"
#include "transceivers/ui/TransceiverDialogs.h"

#include "testsupport/ui/QtTestApp.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using transceiversui::CTransceiverDialogs;
using zv::test::QtTestApp;

// The dialogs shown while it lives.
class ShownDialogs : public QObject
{
public:
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(object))
            ++count;
        return false;
    }
};

struct Row
{
    const char* name;
    // Runs the window; its answer, and the answer of Cancel (or No).
    std::function<int(CTransceiverDialogs&)> run;
    int cancelled;
};

const Row kRows[] = {
    {"UnitSearch",
     [](CTransceiverDialogs& d) {
         return d.RunUnitSearch(
                    "Wait for response from 127.0.0.2", [] { return false; }, nullptr)
                    ? 1
                    : 0;
     },
     0},
    {"HxuNoContact", [](CTransceiverDialogs& d) { return d.RunHxuNoContact("HXU-H 1"); }, 0},
    {"HxuSoftwareQuestion", [](CTransceiverDialogs& d) { return d.RunHxuReprogram("HXU-H 1", "1.00", "2.00"); }, 0},
    {"FirmwareQuestion",
     [](CTransceiverDialogs& d) {
         return d.RunNvuUpgrade("nvu4_main_05032024_v101", "nvu4_main_06032024_v102.xsvf", [] { return false; });
     },
     0},
};

class LastEdgesStartWindows : public ::testing::TestWithParam<Row>
{};

}  // namespace

TEST_P(LastEdgesStartWindows, EndWithTheirCancelWhenTheProgramClosesAndOpenNoMore)
{
    QtTestApp();
    const Row& row = GetParam();
    CTransceiverDialogs dialogs;
    ShownDialogs shown;
    bool closedOpen = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!closedOpen && QApplication::activeModalWidget()) {
            closedOpen = true;
            dialogs.CloseStartWindows();
        }
    });
    closer.start();
    // A window left open for a minute is the fault itself: the test ends.
    bool stillOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stillOpen = true;
        if (QWidget* w = QApplication::activeModalWidget())
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(-2);
    });
    guard.start(60000);

    EXPECT_EQ(row.run(dialogs), row.cancelled) << "the open window ended with its Cancel";
    EXPECT_TRUE(closedOpen);
    EXPECT_FALSE(stillOpen) << "the window stayed open until the test's own end";
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(row.run(dialogs), row.cancelled) << "a window asked for while closing answers Cancel";
    EXPECT_EQ(shown.count, 1) << "and never shows";
}

INSTANTIATE_TEST_SUITE_P(Windows, LastEdgesStartWindows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
