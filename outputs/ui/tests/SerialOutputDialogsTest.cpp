// The dialogs of the two serial outputs: "Lobe Interface" (215), whose
// monitor fills with the received lines only while it is open, and "Remote
// Display" (235), whose channel buttons carry the sounder's channel names.
#include "outputs/ui/LobeDialog.h"
#include "outputs/ui/RemoteDisplayDialog.h"

#include "app/ui/tests/QtTestSupport.h"
#include "base/RegistrySupport.h"
#include "platform/Registry.h"
#include "platform/TempHives.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

using shelltest::Control;

namespace {

// Tests two serial-output dialogs against their back ends, one CLobe or CRDDialog per test. The
// Lobe dialog must show only lines taken while it exists, keep its newest line in view, and pass
// its Echo Trace switch and Clear button straight to the link. The Remote Display dialog takes a
// settings triple (output enabled, format, channel index) and four channel entries, and must
// label, enable and check its controls from them. WhenDialog answers the modal dialog that Run
// opens, so each WhenDialog call must come before its Run.
constexpr std::uint64_t kTime = 134'100'194'452'500'000ULL;

class SerialOutputDialogs : public ::testing::Test
{
protected:
    // Runs before each test body, so every widget the tests build has an application.
    SerialOutputDialogs() { shelltest::QtApp(); }
};

TEST_F(SerialOutputDialogs, LobeMonitorShowsTheLinesWhileOpen)
{
    CLobe lobe;
    lobe.TakeLine("/TEST MENU/Version", kTime);
    {
        // Scoped to the braces: destroying the dialog at the closing brace is what stops the lobe
        // keeping lines for the last check.
        outputsui::CLobeDialog dialog(lobe);
        EXPECT_EQ(dialog.windowTitle(), "Lobe Interface");
        QPlainTextEdit* monitor = dialog.Monitor();
        EXPECT_TRUE(monitor->isReadOnly());
        EXPECT_EQ(monitor->toPlainText(), "") << "a line from before the dialog is not shown";
        for (int i = 1; i <= 12; ++i)
            lobe.TakeLine("/TRANSCEIVER/Transceiver-1 Menu/Pulse Length " + std::to_string(i), kTime);
        lobe.TakeLine("/SER/Telegram/Echo-Trace=1", kTime);
        // The dialog refreshes on its own.
        ASSERT_TRUE(shelltest::WaitFor([&] { return monitor->toPlainText().contains("Echo-Trace=1"); }, 10000));
        dialog.show();
        QApplication::processEvents();
        // The scroll range is only known after show() and one event pass have laid out the text.
        EXPECT_EQ(monitor->verticalScrollBar()->value(), monitor->verticalScrollBar()->maximum())
            << "the last lines in sight";
        EXPECT_TRUE(shelltest::Screenshot(dialog, "lobe-interface-dialog"));

        // The switch of the group "Telegram output" is the link's.
        auto* echoTrace = dialog.findChild<QCheckBox*>("echoTrace");
        ASSERT_NE(echoTrace, nullptr);
        EXPECT_EQ(echoTrace->text(), "Echo Trace");
        EXPECT_FALSE(echoTrace->isChecked());
        echoTrace->click();
        EXPECT_TRUE(lobe.IsEchoTraceOn());
        echoTrace->click();
        EXPECT_FALSE(lobe.IsEchoTraceOn());

        auto* clear = dialog.findChild<QPushButton*>("clear");
        ASSERT_NE(clear, nullptr);
        // Clearing must empty both the lobe's kept text and the widget.
        clear->click();
        EXPECT_EQ(lobe.GetMonitorText(), "");
        EXPECT_EQ(monitor->toPlainText(), "");
        auto* rs232 = dialog.findChild<QPushButton*>("rs232");
        ASSERT_NE(rs232, nullptr);
        EXPECT_EQ(rs232->text(), "RS232...");
    }
    // Closed: lines are no longer kept.
    lobe.TakeLine("/TEST MENU/Version", kTime);
    EXPECT_EQ(lobe.GetMonitorText(), "");
}

const outputsui::CRemoteDisplayDialog::Channels kTwoChannels = {{
    {"T38 38 kHz", true},
    {"T120 120 kHz", true},
    {"", false},
    {"", false},
}};

TEST_F(SerialOutputDialogs, RemoteDisplayDialogFollowsTheChannels)
{
    CRDDialog display;
    // Settings {1, kNMEA, 1} mean enabled (check box 1360), NMEA format (1354) and channel index
    // 1, which is the second channel button, 1357; channel buttons start at 1356 for index 0.
    outputsui::CRemoteDisplayDialog dialog(display, {1, CRDDialog::kNMEA, 1}, kTwoChannels);
    EXPECT_EQ(dialog.windowTitle(), "Remote Display");
    EXPECT_EQ(Control<QRadioButton>(dialog, 1353)->text(), "RD 1 Format");
    EXPECT_EQ(Control<QRadioButton>(dialog, 1354)->text(), "NMEA Format");
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1354)->isChecked());
    EXPECT_EQ(Control<QRadioButton>(dialog, 1356)->text(), "T38 38 kHz");
    EXPECT_EQ(Control<QRadioButton>(dialog, 1357)->text(), "T120 120 kHz");
    EXPECT_TRUE(Control<QRadioButton>(dialog, 1357)->isChecked());
    for (int id : {1356, 1357})
        EXPECT_TRUE(Control<QRadioButton>(dialog, id)->isEnabled()) << id;
    for (int id : {1358, 1359}) {
        EXPECT_FALSE(Control<QRadioButton>(dialog, id)->isEnabled()) << id;
        // Unnamed, disabled channels fall back to a numbered label: 1358 - 1355 gives "Channel3",
        // 1359 gives "Channel4".
        EXPECT_EQ(Control<QRadioButton>(dialog, id)->text(), QString("Channel%1").arg(id - 1355));
    }
    EXPECT_TRUE(Control<QCheckBox>(dialog, 1360)->isChecked());
    EXPECT_EQ(Control<QPushButton>(dialog, 1355)->text(), "RS232...");
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(shelltest::Screenshot(dialog, "remote-display-dialog"));

    Control<QRadioButton>(dialog, 1353)->click();
    Control<QRadioButton>(dialog, 1356)->click();
    Control<QCheckBox>(dialog, 1360)->click();
    dialog.accept();
    // RD1 format, channel button 1356 (index 0) and the unticked check box give {0, kRD1, 0}.
    EXPECT_EQ(dialog.Values(), (CRDDialog::Settings{0, CRDDialog::kRD1, 0}));
}

// Answers the modal dialog once it is up.
void WhenDialog(std::function<void(outputsui::CRemoteDisplayDialog&)> act, int triesLeft = 200)
{
    // A zero-delay timer runs after Run has entered its modal loop. If the modal widget is not up
    // yet, the timer reschedules itself, at most 200 times, before failing.
    QTimer::singleShot(0, [act, triesLeft] {
        if (auto* d = qobject_cast<outputsui::CRemoteDisplayDialog*>(QApplication::activeModalWidget())) {
            act(*d);
            return;
        }
        // The assertion only returns from this lambda; the waiting Run then stays open.
        ASSERT_GT(triesLeft, 0) << "no remote display dialog came up";
        WhenDialog(act, triesLeft - 1);
    });
}

// Cancel keeps the settings; OK without a key answers 1; OK with one
// writes the settings.
TEST_F(SerialOutputDialogs, RemoteDisplayDialogsAnswers)
{
    CTempHives hives;
    CRDDialog display;
    WhenDialog([](outputsui::CRemoteDisplayDialog& d) {
        Control<QCheckBox>(d, 1360)->click();
        d.reject();
    });
    // The click before reject() must not reach the display: it keeps Settings{}.
    EXPECT_EQ(outputsui::CRemoteDisplayDialog::Run(display, kTwoChannels, nullptr), 0);
    EXPECT_EQ(display.GetSettings(), CRDDialog::Settings{});

    WhenDialog([](outputsui::CRemoteDisplayDialog& d) { d.accept(); });
    // With no settings key, accepting answers 1.
    EXPECT_EQ(outputsui::CRemoteDisplayDialog::Run(display, kTwoChannels, nullptr), 1);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zelvar\\Test\\RemoteDisplay", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // From here on, accepting writes through this key.
    display.SetSettingsKey(key);
    WhenDialog([](outputsui::CRemoteDisplayDialog& d) {
        Control<QCheckBox>(d, 1360)->click();
        Control<QRadioButton>(d, 1357)->click();
        d.accept();
    });
    // With a key, accepting answers 0. The check box goes from unticked to ticked (enabled 1), and
    // 1357 selects channel index 1.
    EXPECT_EQ(outputsui::CRemoteDisplayDialog::Run(display, kTwoChannels, nullptr), 0);
    EXPECT_EQ(display.GetSettings(), (CRDDialog::Settings{1, CRDDialog::kRD1, 1}));
    CRegistrySupport reg;
    DWORD enabled = 0, channel = 0;
    // FALSE is the default passed to GetDword; the EXPECT_TRUE around each call checks that the
    // value exists.
    EXPECT_TRUE(reg.GetDword(key, "", "OutputEnabled", enabled, FALSE));
    EXPECT_TRUE(reg.GetDword(key, "", "RemoteChannel", channel, FALSE));
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(channel, 1u);
    RegCloseKey(key);
}

}  // namespace
