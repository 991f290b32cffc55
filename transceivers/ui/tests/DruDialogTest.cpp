// The ISA card's debug dialog as a window: what it shows, which default
// table boxes can be changed, what OK hands back or refuses, where its alarm
// buttons send their commands, and what its runner answers. A picture of it
// goes to the temporary folder for a person to look at.
#include "transceivers/ui/DRUDialog.h"
#include "transceivers/ui/TransceiverDialogs.h"

#include "base/AppIds.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "testsupport/ui/QtTestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using zv::test::ControlById;
using zv::test::ControlByName;
using zv::test::QtTestApp;

// The count edits in configure order.
constexpr const char* kCountNames[DruDebugDialogValues::kCountCount] = {"highTotal", "highHigh", "highPulse",
                                                                        "lowTotal",  "lowHigh",  "lowPulse"};

// The high table is loaded with its default box unchecked, the low one unloaded with its box
// checked, so only the high box can be changed.
DruDebugDialogValues Shown()
{
    DruDebugDialogValues v;
    v.overrideCounters = true;
    v.counts = {36, 20, 51, 188, 100, 0};
    v.trace1 = true;
    v.trace2 = false;
    v.loaded = {true, false};
    v.useDefault = {false, true};
    return v;
}

void ClickOk(CDRUDialog& dialog)
{
    // Control id 1 is the OK button.
    ControlById<QPushButton>(dialog, 1)->click();
}

class DruDialog : public ::testing::Test
{
protected:
    // The Qt application must exist before any widget is built.
    DruDialog() { QtTestApp(); }
};

TEST_F(DruDialog, ShowsItsValuesAndOkHandsBackTheEditedOnes)
{
    const DruDebugDialogValues in = Shown();
    CDRUDialog dialog(in);
    EXPECT_EQ(dialog.windowTitle(), "DRU Debug");
    EXPECT_EQ(ControlByName<QPushButton>(dialog, "alarmOn")->text(), "Alarm On");
    EXPECT_EQ(ControlByName<QPushButton>(dialog, "alarmOff")->text(), "Alarm Off");
    EXPECT_EQ(ControlByName<QGroupBox>(dialog, "highCounts")->title(), "HF");
    EXPECT_EQ(ControlByName<QGroupBox>(dialog, "lowCounts")->title(), "LF");
    EXPECT_EQ(ControlByName<QGroupBox>(dialog, "output")->title(), "Output");
    EXPECT_EQ(ControlByName<QGroupBox>(dialog, "defaultTranslation")->title(), "Default AD Translation");

    struct
    {
        const char* name;
        const char* text;
        bool checked;
    } const checks[] = {{"overrideCounters", "Override Counters", true},
                        {"trace1", "TRACE 1", true},
                        {"trace2", "TRACE 2", false},
                        {"defaultHigh", "HF", false},
                        {"defaultLow", "LF", true}};
    for (const auto& c : checks) {
        auto* check = ControlByName<QCheckBox>(dialog, c.name);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), c.text);
        EXPECT_EQ(check->isChecked(), c.checked) << c.name;
    }
    const char* shownCounts[] = {"36", "20", "51", "188", "100", "0"};
    for (int i = 0; i < DruDebugDialogValues::kCountCount; ++i)
        EXPECT_EQ(ControlByName<QLineEdit>(dialog, kCountNames[i])->text(), shownCounts[i]) << kCountNames[i];

    dialog.show();
    // The picture is only saved for a person to look at; the test checks only that saving
    // succeeded.
    EXPECT_TRUE(dialog.grab().save(QDir::temp().filePath("zv-dru-debug.png")));

    ControlByName<QCheckBox>(dialog, "overrideCounters")->setChecked(false);
    ControlByName<QCheckBox>(dialog, "trace1")->setChecked(false);
    ControlByName<QCheckBox>(dialog, "trace2")->setChecked(true);
    ControlByName<QCheckBox>(dialog, "defaultHigh")->setChecked(true);
    // " 40 " with spaces is taken as 40, as the counts after OK show.
    const char* edited[] = {"255", "1", "0", " 40 ", "39", "255"};
    for (int i = 0; i < DruDebugDialogValues::kCountCount; ++i)
        ControlByName<QLineEdit>(dialog, kCountNames[i])->setText(edited[i]);
    // Nothing is taken before OK.
    EXPECT_EQ(dialog.Values().counts, in.counts);
    ClickOk(dialog);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const DruDebugDialogValues& out = dialog.Values();
    EXPECT_FALSE(out.overrideCounters);
    EXPECT_EQ(out.counts, (std::array<int, 6>{255, 1, 0, 40, 39, 255}));
    EXPECT_FALSE(out.trace1);
    EXPECT_TRUE(out.trace2);
    // The high box was enabled and got checked; the low one kept its checked state.
    EXPECT_EQ(out.useDefault, (std::array<bool, 2>{true, true}));
    // Which tables are loaded cannot be changed in the dialog.
    EXPECT_EQ(out.loaded, in.loaded);
}

TEST_F(DruDialog, DefaultTableBoxesCanChangeOnlyForLoadedFiles)
{
    const std::array<bool, 2> cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& loaded : cases) {
        DruDebugDialogValues in = Shown();
        in.loaded = loaded;
        // Each box starts unchecked when its table is loaded and checked when not, so a click
        // turns a loaded box on and is ignored by a disabled one: both end true in all four cases.
        in.useDefault = {!loaded[0], !loaded[1]};
        CDRUDialog dialog(in);
        auto* high = ControlByName<QCheckBox>(dialog, "defaultHigh");
        auto* low = ControlByName<QCheckBox>(dialog, "defaultLow");
        ASSERT_TRUE(high && low);
        EXPECT_EQ(high->isEnabled(), loaded[0]) << loaded[0] << loaded[1];
        EXPECT_EQ(low->isEnabled(), loaded[1]) << loaded[0] << loaded[1];
        // A click reaches only an enabled box.
        high->click();
        low->click();
        ClickOk(dialog);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Values().useDefault, (std::array<bool, 2>{true, true})) << loaded[0] << loaded[1];
    }
}

TEST_F(DruDialog, OkRefusesACountOutsideItsLimits)
{
    struct Row
    {
        const char* legend;
        int count;
        const char* text;
        bool accepted;
    };
    // Totals and high counts accept 1 to 255, pulse counts 0 to 255; empty, fractional or lettered
    // text is refused too.
    const Row rows[] = {
        {"high total 0", DruDebugDialogValues::kHighTotal, "0", false},
        {"high total 1", DruDebugDialogValues::kHighTotal, "1", true},
        {"high total 256", DruDebugDialogValues::kHighTotal, "256", false},
        {"high high 0", DruDebugDialogValues::kHighHigh, "0", false},
        {"high pulse 0", DruDebugDialogValues::kHighPulse, "0", true},
        {"high pulse -1", DruDebugDialogValues::kHighPulse, "-1", false},
        {"low total 255", DruDebugDialogValues::kLowTotal, "255", true},
        {"low high 256", DruDebugDialogValues::kLowHigh, "256", false},
        {"low high 0", DruDebugDialogValues::kLowHigh, "0", false},
        {"low pulse 255", DruDebugDialogValues::kLowPulse, "255", true},
        {"low pulse 256", DruDebugDialogValues::kLowPulse, "256", false},
        {"empty", DruDebugDialogValues::kLowPulse, "", false},
        {"not a whole number", DruDebugDialogValues::kHighTotal, "12.5", false},
        {"letters", DruDebugDialogValues::kLowTotal, "4a", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ClearMessageBoxRecord();
        const DruDebugDialogValues in = Shown();
        CDRUDialog dialog(in);
        ControlByName<QLineEdit>(dialog, kCountNames[row.count])->setText(row.text);
        ClickOk(dialog);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, row.accepted);
        // A refused OK shows exactly one box and an accepted one none.
        EXPECT_EQ(MessageBoxRecord().size(), row.accepted ? 0u : 1u);
        if (row.accepted)
            EXPECT_EQ(dialog.Values().counts[static_cast<std::size_t>(row.count)], std::atoi(row.text));
        else
            EXPECT_EQ(dialog.Values().counts, in.counts) << "a refused OK takes nothing";
    }

    // The message names the limits of the count at fault.
    ClearMessageBoxRecord();
    CDRUDialog dialog(Shown());
    ControlByName<QLineEdit>(dialog, "lowHigh")->setText("300");
    ControlByName<QLineEdit>(dialog, "highPulse")->setText("300");
    ClickOk(dialog);
    ASSERT_EQ(MessageBoxRecord().size(), 1u);
    // With both fields at 300 the message gives 0 to 255, the pulse limits, so the high counts are
    // checked before the low ones.
    EXPECT_EQ(MessageBoxRecord()[0].text, "Please enter an integer between 0 and 255.");
    ControlByName<QLineEdit>(dialog, "highPulse")->setText("3");
    ClickOk(dialog);
    ASSERT_EQ(MessageBoxRecord().size(), 2u);
    // With highPulse fixed, the next OK stops at lowHigh and gives its limits of 1 to 255.
    EXPECT_EQ(MessageBoxRecord()[1].text, "Please enter an integer between 1 and 255.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(DruDialog, AlarmButtonsPostTheirCommandsToTheMainWindow)
{
    std::vector<WPARAM> commands;
    // The window records only the command word of each WM_COMMAND it receives.
    HWND frame = CreateMessageWindow([&](HWND, UINT message, WPARAM w, LPARAM) {
        if (message == WM_COMMAND)
            commands.push_back(w);
        return LRESULT{0};
    });
    // The alarm buttons send to the window set here.
    SetMainWindow(frame);
    CDRUDialog dialog(Shown());
    ControlByName<QPushButton>(dialog, "alarmOn")->click();
    ControlByName<QPushButton>(dialog, "alarmOff")->click();
    ControlByName<QPushButton>(dialog, "alarmOn")->click();
    MSG msg;
    // The commands are posted, so nothing arrives until the queue is pumped.
    while (PeekMessage(&msg))
        DispatchMessage(&msg);
    // One command per click, in click order: on, off, on.
    EXPECT_EQ(commands, (std::vector<WPARAM>{32855, 32854, 32855}));
    EXPECT_EQ(dialog.result(), 0) << "the alarm buttons leave the dialog open";
    DestroyWindow(frame);
    SetMainWindow(0);
}

// The runner: OK takes the edits, Cancel hands back nothing of them, and an
// owner that ends the dialog gets -1 with its values untouched.
TEST_F(DruDialog, RunnerAnswersOkCancelAndEndedByOwner)
{
    transceiversui::CTransceiverDialogs dialogs;
    struct Row
    {
        const char* legend;
        const char* button;  // clicked; null: the owner ends the dialog
        int answer;
    };
    // OK answers 1, Cancel 0 and an owner ending the dialog -1.
    const Row rows[] = {{"OK", "1", 1}, {"Cancel", "2", 0}, {"ended by its owner", nullptr, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        DruDebugDialogValues values = Shown();
        CModalSession::IOpenDialog* open = nullptr;
        bool seen = false;
        // A zero timer fires from the event loop RunDruDebug spins, so the dialog is already the
        // active modal widget when this runs.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CDRUDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            dialog->findChild<QLineEdit*>("lowTotal")->setText("77");
            dialog->findChild<QCheckBox*>("trace2")->setChecked(true);
            if (row.button)
                dialog->findChild<QPushButton*>(row.button)->click();
            else
                open->EndDialog(-1);
        });
        EXPECT_EQ(dialogs.RunDruDebug(values, [&open](CModalSession::IOpenDialog* d) { open = d; }), row.answer);
        EXPECT_TRUE(seen);
        const bool taken = row.answer == 1;
        // 188 is Shown's low total, kept whenever the answer is not OK.
        EXPECT_EQ(values.counts[DruDebugDialogValues::kLowTotal], taken ? 77 : 188);
        EXPECT_EQ(values.trace2, taken);
    }
}

}  // namespace
