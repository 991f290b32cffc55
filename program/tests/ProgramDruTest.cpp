// The program with the ISA card installed, as a hydrographic and a fishery
// model with a card of its market, the simulated card serving the card's
// device: the sounder pings on the card's two channels through the
// engine and finds the bottom the card put in its samples, on the channels'
// power translation files; "Debug DRU..." opens the card's debug dialog,
// whose counts reach the card's next configure command and whose alarm
// button, posted to the main window, reaches the card; stopping the
// sounder stops the card.
#include "sim/dru/DruSimulator.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"
#include "transceivers/DRU.h"
#include "transceivers/TransceiverInstallation.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "engine/ChannelParameters.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TempMachine.h"
#include "program/tests/TestProgram.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "DRU T38/T200 DUAL";

CTrList CardChannelEntry(int channel, int kHz, WORD cardId)
{
    CTrList e;
    e.transceiverId = kName;
    e.channelNo = channel;
    e.type = TransceiverType::DRU;
    e.hwVersion = std::to_string(cardId);
    e.frequencyKHz = kHz;
    e.frequency = kHz * 1000.0;
    e.txPower = 1000.0;
    e.minMedMaxTxPower = "100 500 1000";
    // The card samples 240 high-frequency and 48 low-frequency samples
    // every 1.2 ms.
    e.sampleInterval = kHz == 200 ? "0.000005" : "0.000025";
    e.minMedMaxPulseLength = "0.000256 0.000512 0.001024 0.002048 0.004096";
    e.gain = "26";
    e.powerTranslationFile = kHz == 200 ? "hf.tbl" : "lf.tbl";
    const std::string description = "T" + std::to_string(kHz) + " " + std::to_string(kHz) + " kHz";
    e.FormatDescription(&description, TransceiverType::DRU);
    return e;
}

void InstallCard(const std::string& model, WORD cardId, const fs::path& tables)
{
    CRegistrySupport reg;
    ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\" + model + "\\1.0\\"));
    CTransceiverInstallation installation;
    installation.Initialize();
    HKEY key = installation.OpenChannelsKey();
    installation.WriteChannelEntry(CardChannelEntry(1, 38, cardId), key);
    installation.WriteChannelEntry(CardChannelEntry(2, 200, cardId), key);
    reg.CloseKey(key);
    reg.CloseRootKeys();

    fs::create_directories(tables);
    for (const char* name : {"hf.tbl", "lf.tbl"}) {
        std::ofstream out(tables / name, std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            out << static_cast<int>(2.5 * i) - 12800 << "\r\n";
    }
    HKEY root = nullptr;
    const std::string path = "Software\\Zelvar\\EchoSounder\\" + model + "\\1.0";
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
              ERROR_SUCCESS);
    const std::string folder = tables.string();
    RegSetValueEx(root, "DruPowerTranslationPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                  static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(root);
}

// A model and a card of its market: the id's two low bits, 1 hydrography,
// 0 fishery.
struct SCardCase
{
    const char* model;
    WORD cardId;
};

class ProgramDru : public ::testing::TestWithParam<SCardCase>
{};

}  // namespace

TEST_P(ProgramDru, PingsOnTheCardAndItsDebugDialogReachesTheCard)
{
    const SCardCase& c = GetParam();
    QtApp();
    ShellEnvironment env;
    // The card's device in a folder of the test's own, where no other test
    // finds it.
    CTempMachine machine;
    fs::create_directories(CPaths::DeviceFolder());
    CDruSimulator::Settings settings;
    settings.deviceFolder = CPaths::DeviceFolder();
    settings.cardId = c.cardId;
    CDruSimulator card(settings);
    std::string error;
    ASSERT_TRUE(card.Start(error)) << error;
    InstallCard(c.model, c.cardId, env.Root() / "calibration");
    ClearMessageBoxRecord();

    auto options = TestProgramOptions({c.model});
    options.unitTimings.druStartPauseMs = 0;
    options.unitTimings.druSettleMs = 10;
    auto program = MakeProgram(std::move(options));
    COperationControl& operation = program->Operation();
    ASSERT_TRUE(program->Start());

    CEchoSounder* sounder = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
            sounder = operation.GetEchoSounder();
            return sounder && sounder->GetPingCount() >= 50;
        },
        60000))
        << (sounder ? sounder->GetPingCount() : 0) << " pings";
    ASSERT_NE(sounder, nullptr);
    CDRU* dru = sounder->GetTransceiverCount() == 1 ? dynamic_cast<CDRU*>(sounder->GetTransceiver(0)) : nullptr;
    ASSERT_NE(dru, nullptr) << "the card in the sounder";
    EXPECT_EQ(dru->GetChannelCount(), 2);
    EXPECT_TRUE(dru->IsCalibrated(CDruIntake::kLow) && dru->IsCalibrated(CDruIntake::kHigh))
        << "both channels on the files of the power translation folder";
    EXPECT_TRUE(MessageBoxRecord().empty());
    for (int slot : {CDruIntake::kLow, CDruIntake::kHigh}) {
        CChannel* channel = dru->GetSlotChannel(slot);
        ASSERT_NE(channel, nullptr);
        const double distance = channel->GetNextParameters().SampleDistance;
        const double expected = card.Card().BottomSample(slot == CDruIntake::kHigh) * distance;
        EXPECT_NEAR(channel->GetBottomDepth(), expected, 2.0 * distance) << "slot " << slot;
    }
    EXPECT_EQ(card.Card().GetConfiguration()[DruDebugDialogValues::kLowTotal], 188);
    EXPECT_EQ(card.Card().GetConfiguration()[DruDebugDialogValues::kHighTotal], 36);

    // "Debug DRU...": the operator overrides the counts and presses "Alarm
    // On"; the counts go to the card with the next ping, the alarm at once.
    app::CMainFrame* frame = program->Frame();
    EXPECT_TRUE(frame->QueryCommand(app::cmd::DEBUG_DRU).enabled);
    bool dialogShown = false;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != "CDRUDialog" || dialogShown)
                continue;
            dialogShown = true;
            dialog->findChild<QCheckBox*>("overrideCounters")->setChecked(true);
            dialog->findChild<QLineEdit*>("highHigh")->setText("17");
            dialog->findChild<QPushButton*>("alarmOn")->click();
            dialog->accept();
        }
    });
    operatorHand.start();
    frame->RunCommand(app::cmd::DEBUG_DRU);
    operatorHand.stop();
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(WaitFor([&] { return card.Card().GetAlarm() == 1; }, 5000)) << "Alarm On reached the card";
    EXPECT_TRUE(WaitFor([&] { return card.Card().GetConfiguration()[DruDebugDialogValues::kHighHigh] == 17; }, 5000))
        << "the overridden count reached the card";
    frame->RunCommand(app::cmd::DRU_ALARM_OFF);
    EXPECT_TRUE(WaitFor([&] { return card.Card().GetAlarm() == 0; }, 5000));

    const std::uint64_t stops = card.Card().GetStops();
    program->Application().Operation().PostStop(0);
    EXPECT_TRUE(WaitFor([&] { return operation.GetEchoSounder() == nullptr && !operation.IsBusy(); }, 20000));
    EXPECT_EQ(card.Card().GetStops(), stops + 1) << "the card was stopped with the sounder";
}

INSTANTIATE_TEST_SUITE_P(Models, ProgramDru, ::testing::Values(SCardCase{"QY310", 0x01}, SCardCase{"RM30", 0x04}),
                         [](const ::testing::TestParamInfo<SCardCase>& info) { return std::string(info.param.model); });
