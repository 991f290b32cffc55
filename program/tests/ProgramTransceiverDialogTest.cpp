// The program as model QY310 with an installed network unit of 50 kHz, the
// simulated one, inside a network namespace of the test's own: the
// channel's "Transceiver Settings" opened by a right click on its name,
// what OK does to the unit, the registry and the channel status window,
// what Cancel leaves alone, "Advanced..."; and "HW status" with the unit's
// answers to "HW request".
#include "sim/qy42/QY42Simulator.h"
#include "sounder/OperationControl.h"
#include "transceivers/HardwareStatus.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverInstallation.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "display/DepthDoc.h"
#include "display/ui/DepthView.h"
#include "engine/Channel.h"
#include "engine/ui/ChannelStatusDialog.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestProgram.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/qy42/QY42LinkFixture.h"
#include "transceivers/ui/AdvancedTransceiverDialog.h"
#include "transceivers/ui/HardwareStatusDialog.h"
#include "transceivers/ui/TransceiverDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace shelltest;

namespace {

using nettest::Checks;

// Both tests use this value to install the unit: InstallFiftyKilohertzUnit builds its channel
// entry from it, and RunHardwareStatus passes it to InstallQY42Unit.
constexpr std::uint32_t kUnit = 0x7F000002;

// The unit's one channel at 50 kHz, which no FM pulse is offered for.
void InstallFiftyKilohertzUnit()
{
    // The entry is written under the QY310 1.0 root keys. If they cannot be opened, nothing is
    // written, and the check for a channel in StartProgram then fails.
    CRegistrySupport reg;
    if (!reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"))
        return;
    CTransceiverInstallation installation;
    installation.Initialize();
    HKEY key = installation.OpenChannelsKey();
    // The entry starts as the usual QY42 channel entry for the unit. Only the frequency, given
    // both in Hz and in kHz (50000 and 50.0), and the description are changed before it is
    // written.
    CTrList entry = zv::test::QY42ChannelEntry(kUnit);
    entry.frequency = 50000.0;
    entry.frequencyKHz = 50.0;
    const std::string description = "T50 50 kHz 1";
    entry.FormatDescription(&description, TransceiverType::QY42);
    installation.WriteChannelEntry(entry, key);
    // The channels key is closed before the root keys it was opened under.
    reg.CloseKey(key);
    reg.CloseRootKeys();
}

// StartProgram fills these fields in order. Each pointer stays null when the one before it could
// not be found, so a null unit stands for any failure along the way.
struct Running
{
    std::unique_ptr<app::CProgram> program;
    CEchoSounder* sounder = nullptr;
    CChannel* channel = nullptr;
    CTransceiver* unit = nullptr;
};

// Returns false only if the program did not start. Otherwise it returns the result of the check
// that a transceiver was reached through sounder, channel 0 and unit.
bool StartProgram(CProgramChild& child, Running& run)
{
    run.program = child.Start(TestProgramOptions({"QY310"}));
    if (!run.program)
        return false;
    // The lambda is true only while no modal window is active. It goes to WaitForPings with the
    // three-ping count and a 30000 limit, so the dialogs are driven only after that wait.
    run.sounder = child.WaitForPings(*run.program, 3, "the unit pings", 30000,
                                     [](CEchoSounder&) { return !QApplication::activeModalWidget(); });
    run.channel = run.sounder ? run.sounder->GetChannel(0) : nullptr;
    run.unit = run.channel ? run.channel->GetTransceiver() : nullptr;
    return child.check(run.unit != nullptr, "a channel of the unit");
}

// What a modal window the program opens is answered with, one step at a
// time: a step returns true once it is done with the window in front.
class COperator
{
public:
    using Step = std::function<bool(QWidget& modal)>;
    // Every 20 ms the timer offers the window in front to the current step. A step that returns
    // false, for example because another window is in front, is simply offered again on the next
    // tick. Steps therefore run strictly in order, and m_next only grows. The timer starts before
    // the click that opens the dialog, so it fires inside that dialog's modal loop.
    explicit COperator(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && m_next < m_steps.size() && m_steps[m_next](*modal))
                ++m_next;
        });
        m_timer.start();
    }
    // True only when every step has returned true once. It is read right after the opening click
    // returns, so a step still waiting shows up as a failed check.
    bool Done() const { return m_next == m_steps.size(); }

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
};

template <typename W>
W* Find(QWidget& w, const char* name)
{
    return w.findChild<W*>(name);
}

// Clicks once the timer's call has returned: the click may open a window
// of its own, whose loop must not run inside that call.
void ClickLater(QPushButton* button)
{
    // With the queued click, step one returns true and advances to step two before the Advanced
    // window exists. Step two then keeps returning false until that window is in front.
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
}

// The advanced values: frequency, offsets, widths, beam type, angle,
// bandwidth, sample distance, gain, sound velocity, absorption.
void CheckTheAdvancedValues(Checks& check, const std::vector<std::string>& advanced)
{
    // There are fourteen patterns, one for each field named 1060 to 1073, in that order. For
    // example, field 1060 must read exactly 50000, the installed frequency; field 1067 must read
    // "Single"; and field 1070 must start with 0.07 followed by two more digits.
    const char* formats[14] = {"^50000$",
                               "^-?\\d+\\.\\d\\d$",
                               "^-?\\d+\\.\\d\\d$",
                               "^-?\\d+\\.\\d\\d$",
                               "^-?\\d+\\.\\d\\d$",
                               "^-?\\d+\\.\\d\\d$",
                               "^-?\\d+\\.\\d\\d$",
                               "^Single$",
                               "^-?\\d+\\.\\d\\d$",
                               "^\\d+$",
                               "^0\\.07\\d\\d$",
                               "^-?\\d+\\.\\d\\d$",
                               "^\\d+$",
                               "^\\d+\\.\\d\\d$"};
    // The loop stops at whichever is smaller, the list or 14. A short list is reported by the
    // count check, and only the fields present are matched. Labels use 1060 + i, so a failure
    // names the field's object name.
    check.Equal(advanced.size(), 14u, std::to_string(advanced.size()) + " advanced values");
    for (std::size_t i = 0; i < advanced.size() && i < 14; ++i)
        check(QRegularExpression(formats[i]).match(QString::fromStdString(advanced[i])).hasMatch(),
              "advanced value " + std::to_string(1060 + i) + ": " + advanced[i]);
}

// The channel's key holds the new pulse length, the active mode and every
// value of the dialog; the channel status window shows the pulse length.
void ThePulseLengthIsRegisteredAndShown(Checks& check, Running& run,
                                        const CTransceiver::StructChannelParameters& record)
{
    CRegistrySupport reg;
    // The starting values are chosen so that a failed read cannot pass. Pulse 0.0 fails the 0.0008
    // check, and mode 9 fails the check for 0.
    double pulse = 0.0;
    DWORD mode = 9;
    check(reg.GetDouble(record.key, "", "PulseLength", pulse, FALSE), "PulseLength registered");
    // 0.0008 s is what the test expects for slider position 3, the fourth pulse length, set in
    // RunSettingsDialogs.
    check.Equal(pulse, 0.0008, "PulseLength registered");
    check(reg.GetDword(record.key, "", "enumTransceiverMode", mode, FALSE), "Test on this unit stores Active");
    // Test was checked in the dialog even though its button was disabled, yet 0, the value the
    // test calls Active, must be stored.
    check.Equal(mode, 0u, "Test on this unit stores Active");
    // For these names only their presence in the key is checked, not their values.
    for (const char* name :
         {"TxPower", "TransducerDepth", "TransducerZ", "TransducerX", "TransducerY", "TransducerRoll",
          "TransducerPitch", "TransducerAzimuth", "TrFixedDraft", "TrVariableDraft", "FmPulseLength",
          "FmResolutionLength", "CWResolutionLength", "ResolutionLength"}) {
        double v = 0.0;
        check(reg.GetDouble(record.key, "", name, v, FALSE), std::string(name) + " registered");
    }
    for (const char* name : {"bFMpulse", "DoubleSampleRate", "FilterType"}) {
        DWORD v = 0;
        check(reg.GetDword(record.key, "", name, v, FALSE), std::string(name) + " registered");
    }
    // The main window is asked to show the channel status window. The wait then polls until that
    // window exists and its pulselength_1 label reads 0.800, which is 0.0008 s shown in
    // milliseconds.
    PostMessage(GetMainWindow(), app::WM_ES_SHOWCHANNELSTATUS, 1, 0);
    CChannelStatusDialog* status = nullptr;
    check(WaitFor([&] {
              status = run.program->ToolWindows().ChannelStatus();
              auto* field = status ? status->findChild<QLabel*>("pulselength_1") : nullptr;
              return field && field->text().trimmed() == "0.800";
          }),
          "the channel status window shows 0.800 ms");
}

// Cancel leaves everything as it is, while the unit pings on.
void CancelChangesNothing(Checks& check, Running& run, const CQY42Simulator& sim, CDepthView& view,
                          const CTransceiver::StructChannelParameters& record)
{
    // This single step sets pulse position 0 and Passive, then rejects. It returns false for any
    // window that is not the settings dialog.
    COperator cancelHand({[&](QWidget& modal) {
        auto* dialog = qobject_cast<CTransceiverDialog*>(&modal);
        if (!dialog)
            return false;
        Find<QSlider>(*dialog, "IDC_PULSE_LENGTH")->setValue(0);
        Find<QRadioButton>(*dialog, "IDC_MODE_Passive")->setChecked(true);
        dialog->reject();
        return true;
    }});
    view.repaint();
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(3, 3));
    check(cancelHand.Done(), "opened again");
    // Pings are counted after the dialog has closed. Three more within 20000 ms show that the
    // sounder kept running after the rejected changes.
    const std::uint64_t pings = run.sounder->GetPingCount();
    check(WaitFor([&] { return run.sounder->GetPingCount() >= pings + 3; }, 20000), "pings go on");
    double afterCancel = 0.0;
    CRegistrySupport reg;
    // The return value is not checked here. afterCancel starts at 0.0, so a missing value still
    // fails the Equal below.
    reg.GetDouble(record.key, "", "PulseLength", afterCancel, FALSE);
    check.Equal(afterCancel, 0.0008, "Cancel changes nothing");
    // The simulator still holding 0.0008 shows that no set-up with pulse position 0 reached the
    // unit.
    check.Near(sim.GetConfiguredPulseLength(), 0.0008, 1e-9, "Cancel changes nothing");
    check.Equal(run.channel->GetParameters().TransceiverMode, 0, "the channel stays active");
}

// The stop keeps the channel's mode, pulse length and power in the
// profile's file as well, and the next start takes them from there over
// what the channel's key says.
void TheStopKeepsTheChannelInItsFile(Checks& check, Running& run, const CQY42Simulator& sim,
                                     const CTransceiver::StructChannelParameters& record)
{
    // Both values are read from the record before PostStop, and only these copies are used
    // afterwards.
    const std::string channelName = record.channelName;
    // The table's first entry must differ from 0.0008. It is written into the key below, so the
    // restart shows whether the file or the key wins.
    const double firstPulse = record.pulseLengthTable[0];
    run.program->Application().Operation().PostStop(0);
    check(WaitFor([&] { return !run.program->Operation().GetEchoSounder(); }, 20000), "stopped");
    const std::string saved =
        CTransceiver::SettingsFileName(run.program->Application().GetSerializePath(), channelName);
    std::ifstream file(saved, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::int32_t savedMode = -1;
    double savedPulse = 0.0;
    // 20 bytes are expected: a 4-byte mode at offset 0, an 8-byte pulse length at offset 4, and 8
    // more bytes that are not read. For any other size nothing is copied, and the -1 and 0.0
    // starting values fail both checks below.
    if (check.Equal(bytes.size(), 20u, saved + " holds one record, not " + std::to_string(bytes.size()))) {
        std::memcpy(&savedMode, bytes.data(), 4);
        std::memcpy(&savedPulse, bytes.data() + 4, 8);
    }
    check.Equal(savedMode, 0, "the file holds the active mode and 0.8 ms");
    check.Equal(savedPulse, 0.0008, "the file holds the active mode and 0.8 ms");
    check(firstPulse != 0.0008, "another pulse length to put in the key");
    HKEY channelKey = nullptr;
    // The channel's key is opened relative to UserRootKey, and its PulseLength is overwritten with
    // firstPulse while the sounder is stopped.
    check.Equal(RegOpenKeyEx(CRegistrySupport::UserRootKey(),
                             ("OperationControl\\Operation\\Normal\\" + channelName).c_str(), 0, KEY_ALL_ACCESS,
                             &channelKey),
                ERROR_SUCCESS, "the channel's key below the sounder's");
    CRegistrySupport().SetDouble(channelKey, "", "PulseLength", firstPulse);
    RegCloseKey(channelKey);
    // After the restart the simulator must again be configured with 0.0008 from the file, not with
    // firstPulse from the key.
    run.program->Application().Operation().PostRestart();
    check(WaitFor(
              [&] {
                  CEchoSounder* again = run.program->Operation().GetEchoSounder();
                  return again && again->GetPingCount() >= 3;
              },
              30000),
          "started again");
    check.Near(sim.GetConfiguredPulseLength(), 0.0008, 1e-9,
               "the file's 0.8 ms is set up again, not " + std::to_string(sim.GetConfiguredPulseLength()));
    // The scenario ends with the sounder stopped.
    run.program->Application().Operation().PostStop(0);
    check(WaitFor([&] { return !run.program->Operation().GetEchoSounder(); }, 20000), "stopped again");
}

int RunSettingsDialogs()
{
    CProgramChild child;
    Checks& check = child.check;
    CQY42Simulator::Settings settings;
    // The simulator starts first, then the registry entry is installed, and only then does the
    // program start, which reads that entry.
    CQY42Simulator* simStarted = child.StartSimulator<CQY42Simulator>(settings, "simulator on 127.0.0.2");
    if (!simStarted)
        return check.failures;
    CQY42Simulator& sim = *simStarted;
    InstallFiftyKilohertzUnit();
    Running run;
    if (!StartProgram(child, run))
        return check.failures;
    CTransceiver::StructChannelParameters* record = run.unit->FindRecord(run.channel);
    CDepthView* view = CProgramChild::WaitForDepthRow(*run.program, run.channel);
    check(view != nullptr, "the channel's depth row");
    if (!view || !record)
        return check.failures + 1;

    // A right click on the channel's name: "Test" (greyed, the unit has none)
    // and the fourth pulse length are chosen, "Advanced..." looked at, OK.
    std::vector<std::string> advanced;
    // Both flags start true, so if the first step never runs, the "not offered" checks fail as
    // well.
    bool fmOffered = true, testOffered = true;
    std::string title;
    // There are three steps: the settings dialog, the Advanced dialog opened from it, and the
    // settings dialog once it is in front again, where OK is pressed.
    COperator settingsHand({
        [&](QWidget& modal) {
            auto* dialog = qobject_cast<CTransceiverDialog*>(&modal);
            if (!dialog)
                return false;
            title = dialog->windowTitle().toStdString();
            // FM counts as offered if either control exists. Only the absence of both passes.
            fmOffered = Find<QRadioButton>(*dialog, "IDC_FM") || Find<QWidget>(*dialog, "IDC_FM_PULSE");
            // The enabled state is read before setChecked. Qt's setChecked checks a button even
            // when it is disabled, so the dialog does see Test chosen.
            testOffered = Find<QRadioButton>(*dialog, "IDC_MODE_Test")->isEnabled();
            Find<QRadioButton>(*dialog, "IDC_MODE_Test")->setChecked(true);
            Find<QSlider>(*dialog, "IDC_PULSE_LENGTH")->setValue(3);
            Screenshot(*dialog, "transceiver-settings");
            ClickLater(Find<QPushButton>(*dialog, "IDC_ADVANCED"));
            return true;
        },
        [&](QWidget& modal) {
            auto* dialog = qobject_cast<CAdvancedTransceiverDialog*>(&modal);
            if (!dialog)
                return false;
            // Fields missing from the Advanced dialog are skipped. They then show up as a short
            // count in CheckTheAdvancedValues.
            for (int id = 1060; id <= 1073; ++id)
                if (auto* field = dialog->findChild<QLineEdit*>(QString::number(id)))
                    advanced.push_back(field->text().toStdString());
            Screenshot(*dialog, "advanced-transceiver");
            dialog->accept();
            return true;
        },
        [&](QWidget& modal) {
            auto* dialog = qobject_cast<CTransceiverDialog*>(&modal);
            if (!dialog)
                return false;
            dialog->accept();
            return true;
        },
    });
    // The click returns only after the dialogs' modal loops have run inside it, which is why Done
    // can be checked right away.
    view->repaint();
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(3, 3));
    check(settingsHand.Done(), "the right click on the name opened the dialog and Advanced...");
    check.Equal(title, "Transceiver Settings", "title: " + title);
    check(!fmOffered, "a 50 kHz channel cannot choose FM");
    check(!testOffered, "no Test on this unit");

    CheckTheAdvancedValues(check, advanced);

    // The new pulse length reaches the unit with its next set-up.
    check(WaitFor([&] { return std::abs(sim.GetConfiguredPulseLength() - 0.0008) < 1e-9; }, 20000),
          "0.8 ms in the next TPC, not " + std::to_string(sim.GetConfiguredPulseLength()));
    // The pulse length the simulator reports for transmitting must match as well.
    check.Near(sim.GetTransmitPulseLength(), 0.0008, 1e-9, "and in its TSP#");
    ThePulseLengthIsRegisteredAndShown(check, run, *record);

    CancelChangesNothing(check, run, sim, *view, *record);

    // This runs last because it stops and restarts the sounder.
    TheStopKeepsTheChannelInItsFile(check, run, sim, *record);
    return check.failures;
}

// The unit asked for its status while the window is closed; its answers
// are in once the pings it sends after them are.
void AskTheUnitWhileClosed(Checks& check, Running& run, const CQY42Simulator& sim)
{
    // Answers while the window is closed change nothing. The unit answers
    // at once, and the pings it sends after come on the same road: once
    // they are in, so are the answers.
    run.unit->RequestStatus();
    // The search for VR starts at the DCSR request, so a VR received before the request does not
    // count.
    check(WaitFor([&] {
              const auto codes = sim.GetReceivedCodes();
              const auto request = std::find(codes.begin(), codes.end(), "DCSR");
              return request != codes.end() && std::find(request, codes.end(), "VR") != codes.end();
          }),
          "the unit was asked");
    const std::uint64_t pings = run.sounder->GetPingCount();
    check(WaitFor([&] { return run.sounder->GetPingCount() >= pings + 3; }, 20000), "its answers are in");
}

// The unit's report as the status object keeps it (with CR LF line ends) and
// as the window showed it.
void CheckTheReport(Checks& check, const std::optional<std::string>& report, const std::string& shownReport)
{
    // Each check of has_value guards the dereference that follows it. The status and address text
    // must start at position 0 of the report.
    if (check(report.has_value(), "the report begins with the unit's status and address: " + report.value_or("none")))
        check.Equal(report->find("Status \t\t0\r\n\r\nLocal:\r\nIpAddress \t127.0.0.2\r\n"), 0u,
                    "the report begins with the unit's status and address: " + report.value_or("none"));
    if (check(report.has_value(), "the unit's port"))
        check(report->find("UdpPort \t\t12346\r\n") != std::string::npos, "the unit's port");
    if (check(report.has_value(), "the unit's text, its lines ended with CR LF: " + report.value_or("none")))
        check(report->ends_with("\r\n\r\nQY42 SIM 2.0\r\nready\r\n"),
              "the unit's text, its lines ended with CR LF: " + report.value_or("none"));
    // A line break counts as bare when it is at index 0 or not preceded by '\r'. The version set
    // up with bare line breaks, "QY42 SIM 2.0\nready\n", must come back as "...2.0\r\nready\r\n".
    bool bare = false;
    for (std::size_t i = 0; report && i < report->size(); ++i)
        bare = bare || ((*report)[i] == '\n' && (i == 0 || (*report)[i - 1] != '\r'));
    check(!bare, "every line ends in CR LF");
    // The window only has to contain "ready", not the exact report.
    check(shownReport.find("ready") != std::string::npos, "the window shows the report");
}

int RunHardwareStatus()
{
    CProgramChild child;
    Checks& check = child.check;
    CQY42Simulator::Settings settings;
    // Every value is easy to recognise in the dialog. The version's bare line breaks test the
    // conversion to CR LF.
    settings.version = "QY42 SIM 2.0\nready\n";
    settings.boardType = "BRD-9";
    settings.boardId = 4711;
    settings.boardValues = {181.0f, 12.2f, 9.9f, 5.1f, 3.2f, 2.4f, 1.6f, 6.1f, 36.5f, 32.0f, 44.0f};
    CQY42Simulator* simStarted = child.StartSimulator<CQY42Simulator>(settings, "simulator on 127.0.0.2");
    if (!simStarted)
        return check.failures;
    CQY42Simulator& sim = *simStarted;
    // This is the plain QY42 entry, not the 50 kHz one.
    zv::test::InstallQY42Unit(kUnit);
    Running run;
    if (!StartProgram(child, run))
        return check.failures;
    auto* status = run.program->Application().Sensor<CHardwareStatus>(app::SensorId::HardwareStatus);
    if (!check(status != nullptr, "the hardware status object"))
        return check.failures;

    // The unit is asked before the window opens, so the first step can confirm that those answers
    // are not shown.
    AskTheUnitWhileClosed(check, run, sim);

    std::vector<std::string> fields;
    std::string shownReport;
    bool emptyAtOpening = false, requestEnabled = false;
    // Step one presses Refresh before reading the fields, so even a refresh must leave them empty.
    // It then selects QY42 and sends the request. Step two returns false until value 10 and the
    // report are filled, so it polls every 20 ms until the answers arrive.
    COperator hand({
        [&](QWidget& modal) {
            auto* dialog = qobject_cast<CHardwareStatusDialog*>(&modal);
            if (!dialog)
                return false;
            Find<QPushButton>(*dialog, "IDC_REFRESH")->click();
            emptyAtOpening = Find<QLineEdit>(*dialog, "IDC_VALUE_0")->text().isEmpty() &&
                             Find<QPlainTextEdit>(*dialog, "IDC_REPORT")->toPlainText().isEmpty();
            auto* combo = Find<QComboBox>(*dialog, "IDC_TRANSCEIVER");
            combo->setCurrentIndex(combo->findText("QY42"));
            requestEnabled = Find<QPushButton>(*dialog, "IDC_HW_REQUEST")->isEnabled();
            Find<QPushButton>(*dialog, "IDC_HW_REQUEST")->click();
            return true;
        },
        [&](QWidget& modal) {
            auto* dialog = qobject_cast<CHardwareStatusDialog*>(&modal);
            if (!dialog || Find<QLineEdit>(*dialog, "IDC_VALUE_10")->text().isEmpty() ||
                Find<QPlainTextEdit>(*dialog, "IDC_REPORT")->toPlainText().isEmpty())
                return false;
            fields.push_back(Find<QLineEdit>(*dialog, "IDC_BOARD_ID")->text().toStdString());
            fields.push_back(Find<QLineEdit>(*dialog, "IDC_BOARD_TYPE")->text().toStdString());
            for (int i = 0; i < CHardwareStatus::kValueCount; ++i)
                fields.push_back(
                    Find<QLineEdit>(*dialog, ("IDC_VALUE_" + std::to_string(i)).c_str())->text().toStdString());
            shownReport = Find<QPlainTextEdit>(*dialog, "IDC_REPORT")->toPlainText().toStdString();
            Screenshot(*dialog, "hw-status");
            dialog->accept();
            return true;
        },
    });
    // The command has to be enabled. RunCommand opens the dialog, and the hand's timer drives it
    // from inside the dialog's loop.
    check(run.program->Frame()->QueryCommand(app::cmd::HW_STATUS).enabled, "HW status is offered");
    run.program->Frame()->RunCommand(app::cmd::HW_STATUS);
    check(hand.Done(), "HW status opened and answered");
    check(emptyAtOpening, "the answers while it was closed show nowhere, Refresh included");
    check(requestEnabled, "HW request while the sounder runs");
    // Two board entries plus eleven values, each with a leading space and one decimal. Values
    // under 100 pad to five characters, for example 9.9 gives "  9.9" and 12.2 gives " 12.2",
    // while 181.0 gives " 181.0".
    const std::vector<std::string> expected = {" 4711", " BRD-9", " 181.0", " 12.2", "  9.9", "  5.1", "  3.2",
                                               "  2.4", "  1.6",  "  6.1",  " 36.5", " 32.0", " 44.0"};
    std::string shown;
    // The brackets make the leading spaces visible in the failure message.
    for (const std::string& f : fields)
        shown += "[" + f + "]";
    check.Equal(fields, expected, "the unit's board and its eleven values: " + shown);
    // The report is taken from the status object after the window has closed and is checked
    // against what the window showed.
    const std::optional<std::string> report = status->GetReport();
    CheckTheReport(check, report, shownReport);
    return check.failures;
}

TEST(ProgramTransceiverDialog, SettingsReachTheUnitTheRegistryAndTheStatusWindow)
{
    // Each test hands its scenario function, which returns the failure count, to RunNamespaceTest.
    nettest::RunNamespaceTest(RunSettingsDialogs);
}

TEST(ProgramHardwareStatus, HwRequestShowsTheUnitsBoardAndAddresses)
{
    nettest::RunNamespaceTest(RunHardwareStatus);
}

}  // namespace
