// The installation's two dialogs as windows, on a small transceiver list
// written by the test: what the mode dialog posts; what the installation
// dialog lets the operator change in each mode, what OK writes, the colour
// of each kind of line, the transducer taken from the list, and the
// calibration tool (a script of the test's own in place of the real tool).
// Pictures of both go to the temporary folder for a person to look at.
#include "transceivers/ui/TrInstModeDialog.h"
#include "transceivers/ui/TransceiverInstallDlg.h"

#include "app/widgets/IPAddressDialog.h"
#include "base/AppIds.h"
#include "base/RegistrySupport.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/Paths.h"
#include "platform/TempHives.h"
#include "platform/TempMachine.h"
#include "sim/hxu/HxuSimulator.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/ui/QtTestApp.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/tests/DruDriverInstall.h"
#include "transceivers/tests/InstallationTestRoles.h"
#include "transceivers/tests/TestInstallation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using zv::test::ControlById;
using zv::test::QtTestApp;

// BuildFromTrList receives this description in AddCandidates and in the network test, and the part
// after the block name shows up in the candidate lines the tests expect, such as "HXU  38 kHz
// 0A1B2C3D4E5F 1 NONE".
constexpr const char* kUnit = "QY310 HXU V2.1 0A1B2C3D4E5F";  // a unit's description: its block is "QY310 HXU V"
constexpr std::uint32_t kUnitAddress = 0x7F000002;            // 127.0.0.2
// Run's palette callback and the network test's callback both return this colour. The colour test
// expects candidates that answered to be drawn in it and expects the callback to be asked only for
// kCandidateFoundPaletteIndex.
const QColor kPaletteText(10, 20, 200);                       // what the test's palette has at index 79
// These are the colours the tests expect for installed lines whose transceiver answered or did
// not. PixelsOfColour compares exact RGB values, so they must match what the dialog draws pixel
// for pixel.
const QColor kInstalledFound(42, 210, 126);
const QColor kInstalledMissing(180, 60, 48);

// A transceiver list of one two-channel network unit and one ISA card, and
// three transducers. CR LF lines as delivered.
std::string TrListText(const std::string& gain38 = "26.5 26.5 26.5 26.5 26.5")
{
    // The unit's CHANNEL1 names two transducers and CHANNEL2 names one, while the card's channel
    // names only T38-12. Channel 1 therefore offers "NONE", "T38-12" and "T38-7". Only T38-7's
    // gain is a parameter, so the calibration test can write a second list that differs from this
    // one in that value alone.
    const std::string lines[] = {
        "A test list",
        "ENDCOMMENTDATA",
        "DRUMAPPING",
        "001: DRU T38 SINGLE  ",
        "ENDDRUMAPPING",
        "TRANSCEIVERDATA",
        "QY310 HXU V",
        "BEAMTYPE=SPLIT",
        "MARKETSEGMENT=HYDROGRAPHY",
        "CHANNEL1",
        "KHZ=38",
        "TRANSDUCER=T38-12 ",
        "TRANSDUCER=T38-7 ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "CHANNEL2",
        "KHZ=120",
        "TRANSDUCER=T120-7 ",
        "SAMPLEINTERVALDEFAULT=0.000025",
        "MINMEDMAXTXPOWER=50 250 500",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512",
        "ENDCHANNEL",
        "ENDHXUTRANSCEIVER",
        "DRU T38 SINGLE",
        "CHANNEL1",
        "KHZ=38",
        "TRANSDUCER=T38-12 ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDDRUTRANSCEIVER",
        "ENDTRANSCEIVERDATA",
        "TRANSDUCERDATA",
        "T38-12",
        "FREQUENCY=38000",
        "BEAMTYPE=SINGLE",
        "GAIN=24 24 24 24 24",
        "MAXTXPOWER=1000",
        "ENDTRANSDUCER",
        "T38-7",
        "FREQUENCY=38500",
        "BEAMTYPE=SPLIT",
        "EQUIVALENT2WAYBEAMANGLE=-20.6",
        "GAIN=" + gain38,
        "MAXTXPOWER=2000",
        "THREEDBBEAMWIDTHALONGSHIP=7.1",
        "THREEDBBEAMWIDTHATHWARTSHIP=7.2",
        "ANGLESENSITIVITYALONGSHIP=21.9",
        "ANGLESENSITIVITYATHWARTSHIP=22.1",
        "OFFSETALONGSHIP=0.05",
        "OFFSETATHWARTSHIP=-0.04",
        "TRANDUCERIMPEDANCE=75",
        "ENDTRANSDUCER",
        "T120-7",
        "FREQUENCY=120000",
        "GAIN=27",
        "MAXTXPOWER=500",
        "ENDTRANSDUCER",
        "ENDTRANSDUCERDATA",
    };
    // Every line, the last included, gets CR LF. The callers write the text in binary mode so the
    // endings reach the file unchanged.
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Each test gets fresh temporary hives and a folder holding the test's TrList.ini. Make must run
// before Run, AddCandidates or InstalledDescriptions, because installation stays null until then.
class InstallationDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called before any widget of a test is built.
        QtTestApp();
        // A blank and a quote in the folder: no shell ever reads the path.
        folder = fs::path(hives.Folder()) / "the program's folder";
        // The list path is handed on with a trailing "/" in Make and AddCandidates, and the
        // calibration test expects the tool to receive this folder's TrList.ini.
        fs::create_directories(folder);
        // Binary mode keeps the CR LF endings exactly as TrListText produced them.
        std::ofstream(folder / "TrList.ini", std::ios::binary) << TrListText();
        // Boxes recorded by an earlier test are dropped here, because the tests assert exact
        // counts of boxes.
        ClearMessageBoxRecord();
    }
    void TearDown() override
    {
        // Drops any presenter a test installed, so that later tests fall back to the default.
        SetMessageBoxPresenter(nullptr);
        // Closes the keys Make opened. The TOTAL card test has already closed them once before it
        // gets here.
        reg.CloseRootKeys();
    }

    // The installation of the model, with the test's list.
    void Make(SounderModel model, const char* root)
    {
        // The root path is built from the model, for example "Zelvar\\EchoSounder\\RM30\\1.0\\".
        // If the assertion fails, the helper returns early and installation stays null.
        ASSERT_TRUE(reg.OpenRootKeys(std::string("Zelvar\\EchoSounder\\") + root + "\\1.0\\"));
        // The installation gets the three links of the roles. Run later sets roles.dialog, which
        // stands in for opening the dialog during the command.
        installation = std::make_unique<CTransceiverInstallation>(roles.hostLink, roles.dialogLink, roles.bootLink);
        installation->SetModel(model);
        installation->SetTrListPath(folder.string() + "/");
        // Called only after the model and the list path are set.
        installation->Initialize();
    }

    // The unit's two channels as candidates, found on the network or not.
    void AddCandidates(bool found)
    {
        CTrListFile& file = installation->TrListFile();
        // The installation may already have read the list while initializing. The file is loaded
        // here only if it has not been.
        if (!file.IsLoaded())
            file.LoadTrListText(folder.string() + "/");
        std::vector<std::unique_ptr<CTrList>> built;
        ASSERT_EQ(file.BuildFromTrList(kUnit, kUnitAddress, "Rev 2.1", "127.0.0.1", {}, built), CTrListFile::kBuilt);
        for (auto& e : built) {
            // The found flag decides how a candidate is drawn: a found candidate gets the palette
            // colour, one not found gets the list's plain text colour.
            e->found = found ? 1 : 0;
            // Ownership moves into the installation's list, after any channels it already holds
            // from the registry.
            installation->ChannelList().push_back(std::move(e));
        }
    }

    // The installation command in the mode, the dialog driven by the test
    // while it is open (it is shown, not run in a loop of its own).
    void Run(int mode, const std::function<void(CTransceiverInstallation&)>& before,
             const std::function<void(CTransceiverInstallDlg&)>& drive)
    {
        // Captured by reference and called by RunInstallation, so before runs inside the command,
        // once the installation has its registry channels, and can append candidates after them.
        roles.dialog = [&](CTransceiverInstallation& inst) {
            if (before)
                before(inst);
            // Every palette index the dialog asks for is recorded, so the colour test can check
            // which indices were requested.
            CTransceiverInstallDlg dialog(inst, [this](int index) {
                askedIndices.push_back(index);
                return kPaletteText;
            });
            // The calibration tool is looked for in the test's folder.
            dialog.SetToolFolder(folder.string());
            dialog.show();
            // The dialog is shown rather than executed, so drive runs with the dialog open.
            // processEvents lets it lay out and paint before drive reads its controls or grabs
            // pixels.
            QCoreApplication::processEvents();
            drive(dialog);
            // drive ends the dialog with accept or reject; close only makes sure the window is
            // gone before the command goes on.
            dialog.close();
        };
        // The tests' traces use mode 0 for inspect and 1 for modify.
        installation->RunInstallation(mode);
    }

    // Returns the first row whose text contains the channel number with a blank on each side, or
    // -1. For example " 1 " matches "HXU  38 kHz 0A1B2C3D4E5F 1 NONE" but not "KEPT 1", which has
    // no trailing blank, so installed test channels are skipped.
    static int Row(CTransceiverInstallDlg& dialog, int channelNo)
    {
        // The list is found by its object name, which is the control id written as a number.
        auto* list = dialog.findChild<QListWidget*>(QString::number(CTransceiverInstallDlg::kChannelListId));
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains(QString(" %1 ").arg(channelNo)))
                return i;
        return -1;
    }

    static void Select(CTransceiverInstallDlg& dialog, int row)
    {
        // Setting the row triggers the dialog's selection handling, which refills and enables or
        // disables the controls that the tests then read.
        ControlById<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId)->setCurrentRow(row);
    }

    static void Choose(CTransceiverInstallDlg& dialog, const QString& transducer)
    {
        auto* combo = ControlById<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId);
        // findText returns -1 when the transducer is not offered. In that case the assertion ends
        // this helper, though not the calling test.
        const int i = combo->findText(transducer);
        ASSERT_GE(i, 0) << transducer.toStdString();
        // The change signal makes the dialog apply the choice right away; the modify test reads
        // the channel immediately after.
        combo->setCurrentIndex(i);
    }

    // Collects the description of every installed channel, transceiver by transceiver and channel
    // by channel, as the installation holds it after the command.
    std::vector<std::string> InstalledDescriptions()
    {
        std::vector<std::string> out;
        for (int t = 0; t < installation->GetTransceiverCount(); ++t)
            for (int c = 0; c < installation->GetTransceiverInfo(t)->channelCount; ++c)
                out.push_back(installation->GetTransceiverChannel(t, c)->description);
        return out;
    }

    // Declared before reg and folder, so the hives exist before SetUp reads their folder.
    CTempHives hives;
    CRegistrySupport reg;
    fs::path folder;
    // What the installation reaches of its program, as each test gives it.
    CInstallationTestRoles roles;
    std::unique_ptr<CTransceiverInstallation> installation;
    // Filled by Run's palette callback.
    std::vector<int> askedIndices;
};

// Pixels of exactly the colour within the line's rectangle of the list.
int PixelsOfColour(QListWidget& list, int row, const QColor& colour)
{
    // The viewport's own image is grabbed, because visualItemRect gives the row's rectangle in
    // viewport coordinates.
    const QImage image = list.viewport()->grab().toImage();
    const QRect rect = list.visualItemRect(list.item(row));
    int n = 0;
    // Both rectangle edges are inclusive. Only exact matches count, so blended edge pixels of text
    // are left out, and the tests therefore require more than 10 matches.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++n;
    return n;
}

}  // namespace

// A message window stands in for the main window and records each message posted to it, so the
// test can see exactly what each button posts.
TEST(TrInstModeDialog, InspectAndModifyPostTheirCommandsCancelNothing)
{
    QtTestApp();
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> posted;
    HWND frame = CreateMessageWindow([&](HWND, UINT message, WPARAM w, LPARAM l) {
        posted.emplace_back(message, w, l);
        return LRESULT{0};
    });
    SetMainWindow(frame);
    auto press = [&](int id) {
        CTrInstModeDialog dialog;
        // A zero-delay timer fires inside exec's own loop and clicks the button once the modal
        // dialog is running.
        QTimer::singleShot(0, &dialog, [&] { ControlById<QPushButton>(dialog, id)->click(); });
        const int result = dialog.exec();
        MSG msg;
        // Drains the posted messages to the frame's handler after exec returns, so posted holds
        // what the button sent.
        while (PeekMessage(&msg))
            DispatchMessage(&msg);
        return result;
    };
    {
        // Built in its own scope, so this dialog is gone before the presses build new ones.
        CTrInstModeDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Transceiver Installation Mode");
        EXPECT_EQ(ControlById<QPushButton>(dialog, 1209)->text(), "Inspect");
        EXPECT_EQ(ControlById<QPushButton>(dialog, 1210)->text(), "Modify");
        EXPECT_EQ(ControlById<QPushButton>(dialog, 2)->text(), "Cancel");
        QStringList texts;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("Click the inspect button if you just want to take\na look at the current "
                                   "installation."));
        EXPECT_TRUE(texts.contains("Click the modify button if you intend to alter the \ncurrent installation."));
        EXPECT_TRUE(texts.contains("All echosounder activity must be halted  before installing new \ntransceiver "
                                   "hardware or uninstalling existig transceiver."));
        dialog.show();
        // A picture for a person to look at.
        dialog.grab().save("/tmp/zv-trinstmode.png");
    }
    // Id 2 is the Cancel button.
    EXPECT_EQ(press(2), QDialog::Rejected);
    EXPECT_TRUE(posted.empty()) << "Cancel posts nothing";
    press(1209);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_tuple(UINT{WM_COMMAND}, WPARAM{app::cmd::INSPECT_INSTALLATION}, LPARAM{0}));
    posted.clear();
    // Modify does not send a command directly. It posts a stop operation that carries the
    // installation restart as its LPARAM.
    press(1210);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_tuple(UINT{app::WM_ES_OPERATIONCOMMAND}, WPARAM{app::OC_STOP},
                                         LPARAM{app::cmd::RESTART_FROM_INSTALLATION}))
        << "a stop whose follow-up is the installation in the modify mode";
    // Destroying the frame and clearing the main window keeps later tests from posting to it.
    DestroyWindow(frame);
    SetMainWindow(0);
}

// Looking, or a running sounder: the transducer choice, the address button
// and the deck unit are disabled, and OK writes nothing.
TEST_F(InstallationDialogs, InspectModeAndARunningSounderChangeNothing)
{
    Make(SounderModel::RM30, "RM30");
    // A single installed channel, whose description the later checks expect to read "KEPT 1".
    InstallTestChannels(*installation, "KEPT", 1);
    bool sounder = false;
    // The role reports the flag, so the inspect pass runs without a sounder and the modify pass
    // runs with one.
    roles.sounderExists = [&] { return sounder; };
    // Both passes must disable the same controls and leave the installation untouched.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "inspect" : "modify with a running sounder");
        sounder = mode == 1;
        Run(
            mode, [&](CTransceiverInstallation&) { AddCandidates(true); },
            [&](CTransceiverInstallDlg& dialog) {
                auto* list = ControlById<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
                // Row(dialog, 1) then picks the unit's channel 1 rather than "KEPT 1".
                ASSERT_EQ(list->count(), 3) << "the installed channel and the unit's two";
                Select(dialog, Row(dialog, 1));
                // Choices are offered but disabled, so the check shows the controls are locked
                // rather than simply empty.
                EXPECT_GT(ControlById<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId)->count(), 1);
                EXPECT_FALSE(ControlById<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId)->isEnabled());
                EXPECT_FALSE(ControlById<QPushButton>(dialog, CTransceiverInstallDlg::kSetAddressId)->isEnabled());
                EXPECT_FALSE(ControlById<QCheckBox>(dialog, CTransceiverInstallDlg::kEnableDeckUnitId)->isEnabled());
                EXPECT_FALSE(ControlById<QWidget>(dialog, CTransceiverInstallDlg::kDeckUnitIpId)->isEnabled());
                dialog.accept();
            });
        EXPECT_EQ(InstalledDescriptions(), std::vector<std::string>{"KEPT 1"});
        // Accepting in these cases shows no confirmation box at all.
        EXPECT_TRUE(MessageBoxRecord().empty()) << "not even asked";
    }
}

// Modify: the chosen transducer fills the channel from the list and names
// it; a candidate left at "NONE" is not installed; the deck unit is stored.
TEST_F(InstallationDialogs, ChosenTransducerIsTakenFromTheListAndOnlyChosenChannelsAreInstalled)
{
    Make(SounderModel::RM30, "RM30");
    Run(
        1, [&](CTransceiverInstallation&) { AddCandidates(true); },
        [&](CTransceiverInstallDlg& dialog) {
            // The network field shows the PC's masked address as the installation reports it.
            EXPECT_EQ(ControlById<QLabel>(dialog, CTransceiverInstallDlg::kNetworkIpId)->text().toStdString(),
                      installation->GetMaskedPcAddress());
            Select(dialog, Row(dialog, 1));
            auto* combo = ControlById<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId);
            EXPECT_TRUE(combo->isEnabled());
            QStringList choices;
            for (int i = 0; i < combo->count(); ++i)
                choices << combo->itemText(i);
            // "NONE" comes first, then the transducers named in the channel's block, in the order
            // they appear in the list.
            EXPECT_EQ(choices, (QStringList{"NONE", "T38-12", "T38-7"}));
            EXPECT_EQ(combo->currentText(), "NONE");
            // The transceiver address comes from kUnitAddress, the console address from
            // AddCandidates.
            EXPECT_EQ(ControlById<QLabel>(dialog, CTransceiverInstallDlg::kTransceiverIpId)->text(), "127.0.0.2");
            EXPECT_EQ(ControlById<QLabel>(dialog, CTransceiverInstallDlg::kConsoleIpId)->text(), "127.0.0.1");
            Choose(dialog, "T38-7");
            // No registry channels exist in this test, so entry 0 is the unit's channel 1.
            const CTrList& chosen = *installation->ChannelList()[0];
            EXPECT_EQ(chosen.transducerName, "T38-7");
            EXPECT_EQ(chosen.frequency, 38500.0);
            // The values below come from T38-7's block. The gain is kept as the list's text, and
            // the SPLIT beam type is expected to be stored as 1.
            EXPECT_EQ(chosen.gain, "26.5 26.5 26.5 26.5 26.5");
            EXPECT_EQ(chosen.txPower, 2000.0);
            EXPECT_EQ(chosen.beamType, 1);
            EXPECT_EQ(chosen.twoWayBeamAngle, -20.6);
            EXPECT_EQ(chosen.beamWidthAthwartship, 7.2);
            EXPECT_EQ(chosen.angleSensitivityAlongship, 21.9);
            EXPECT_EQ(chosen.offsetAthwartship, -0.04);
            EXPECT_EQ(chosen.transducerImpedance, 75.0);
            // The power triple comes from the channel's block, not the transducer's block.
            EXPECT_EQ(chosen.minMedMaxTxPower, "100 500 1000") << "the channel's own values stay";
            // The description is made of type, frequency in kHz right-aligned in three characters
            // (" 38" against "120"), the unit's Ethernet part, the channel number and the
            // transducer.
            EXPECT_EQ(chosen.description, "HXU  38 kHz 0A1B2C3D4E5F 1 T38-7");
            auto* list = ControlById<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
            EXPECT_EQ(list->item(Row(dialog, 1))->text().toStdString(), chosen.description);
            // After its line is rewritten, the channel's row is current again.
            EXPECT_EQ(list->currentRow(), Row(dialog, 1)) << "selected again";
            ControlById<QCheckBox>(dialog, CTransceiverInstallDlg::kEnableDeckUnitId)->click();
            // The address is set through the dialog's own method instead of the address dialog.
            dialog.SetIpAddressText("10.1.2.3");
            dialog.grab().save("/tmp/zv-trinstall.png");
            dialog.accept();
        });
    // Channel 2 was left at "NONE", so only channel 1 is installed.
    ASSERT_EQ(InstalledDescriptions(), std::vector<std::string>{"HXU  38 kHz 0A1B2C3D4E5F 1 T38-7"})
        << "channel 2 stayed at NONE";
    // The installed channel holds the gain text parsed into numbers.
    EXPECT_EQ(installation->GetTransceiverChannel(0, 0)->gain[0], 26.5);
    EXPECT_EQ(installation->GetEnableDeckUnit(), 1u);
    EXPECT_EQ(installation->GetDeckUnitIp(), "10.1.2.3");
    // OK in modify mode asks for confirmation once.
    ASSERT_EQ(MessageBoxRecord().size(), 1u);
    EXPECT_EQ(MessageBoxRecord()[0].text, "Do you really want to change the installation?");
}

// An installed channel whose transceiver the list does not describe keeps
// its transducer through OK.
TEST_F(InstallationDialogs, InstalledChannelOutsideTheListKeepsItsTransducer)
{
    Make(SounderModel::RM30, "RM30");
    {
        // The channel is written straight into the installation's registry key before the command,
        // under a transceiver id that no block of the list describes.
        HKEY key = installation->OpenChannelsKey();
        CTrList e;
        e.transceiverId = "OTHER UNIT V1 001122334455";
        e.channelNo = 1;
        e.transducerName = "T50-9";
        const std::string description = "kept channel";
        // Given a description, FormatDescription sets the line's text from it; the modify test's
        // candidate lines show the form derived from the entry's fields.
        e.FormatDescription(&description, TransceiverType::HXU);
        installation->WriteChannelEntry(e, key);
        RegCloseKey(key);
    }
    // No before step, so the only line is the registry channel.
    Run(1, nullptr, [&](CTransceiverInstallDlg& dialog) {
        Select(dialog, 0);
        // With no list transducers for this transceiver, no choice is current.
        EXPECT_EQ(ControlById<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId)->currentIndex(), -1);
        dialog.accept();
    });
    ASSERT_EQ(installation->GetTransceiverCount(), 1);
    // OK still keeps the transducer name the registry had.
    EXPECT_EQ(installation->GetTransceiverChannel(0, 0)->transducerName, "T50-9");
}

// What the list gets wrong, found while the candidates were built and while
// the dialog read the installed channel's transducers, is shown in one box
// before the dialog opens; none of it is offered.
TEST_F(InstallationDialogs, WhatTheListGetsWrongIsShownOnceBeforeTheDialogOpensAndNotOffered)
{
    std::string list = TrListText();
    // The assertion ends only the lambda. The check on npos stops a text that is missing from
    // producing a wrong edit.
    const auto replace = [&list](const std::string& from, const std::string& to) {
        const std::size_t at = list.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        list.replace(at, from.size(), to);
    };
    // The unit's second channel has no power, T38-7 no maximum power, and
    // the card's channel names a transducer without a block.
    replace("TRANSDUCER=T120-7 \r\nSAMPLEINTERVALDEFAULT=0.000025\r\nMINMEDMAXTXPOWER=50 250 500\r\n",
            "TRANSDUCER=T120-7 \r\nSAMPLEINTERVALDEFAULT=0.000025\r\n");
    // This is the first "MAXTXPOWER=2000" line, the one in T38-7's block.
    replace("MAXTXPOWER=2000\r\n", "");
    // Adds a second transducer, one without a block, to the card's channel.
    replace("DRU T38 SINGLE\r\nCHANNEL1\r\nKHZ=38\r\nTRANSDUCER=T38-12 \r\n",
            "DRU T38 SINGLE\r\nCHANNEL1\r\nKHZ=38\r\nTRANSDUCER=T38-12 \r\nTRANSDUCER=T38-9 \r\n");
    // trunc replaces the list SetUp wrote.
    std::ofstream(folder / "TrList.ini", std::ios::binary | std::ios::trunc) << list;
    Make(SounderModel::RM30, "RM30");
    // An installed card channel, so the dialog also reads that transceiver's transducers from the
    // list.
    InstallTestChannels(*installation, "DRU T38 SINGLE", 1, TransceiverType::DRU);
    Run(
        1, [&](CTransceiverInstallation&) { AddCandidates(true); },
        [&](CTransceiverInstallDlg& dialog) {
            // By the time drive runs, the box has already been shown. That proves it came before
            // the dialog opened.
            ASSERT_EQ(MessageBoxRecord().size(), 1u) << "one box, before the dialog opened";
            const std::string box = MessageBoxRecord()[0].text;
            // The box names the full path of the list file.
            EXPECT_NE(box.find((folder / "TrList.ini").string()), std::string::npos) << box;
            for (const char* finding : {"transceiver \"QY310 HXU V\", CHANNEL2: MINMEDMAXTXPOWER= is missing",
                                        "transducer \"T38-7\": MAXTXPOWER= is missing",
                                        "transducer \"T38-9\": its block is missing from TRANSDUCERDATA"})
                EXPECT_NE(box.find(finding), std::string::npos) << finding << " in\n" << box;
            auto* list = ControlById<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
            auto* combo = ControlById<QComboBox>(dialog, CTransceiverInstallDlg::kTransducerId);
            QStringList lines;
            for (int row = 0; row < list->count(); ++row) {
                lines << list->item(row)->text();
                Select(dialog, row);
                QStringList choices;
                for (int i = 0; i < combo->count(); ++i)
                    choices << combo->itemText(i);
                // Every row offers only "NONE" and "T38-12": T38-7, which lacks its maximum power,
                // and T38-9, which has no block, are both left out.
                EXPECT_EQ(choices, (QStringList{"NONE", "T38-12"})) << lines.back().toStdString();
            }
            // Only two lines remain: the unit's channel 2, which lacks its power triple, is not a
            // candidate at all.
            EXPECT_EQ(lines, (QStringList{"DRU T38 SINGLE 1", "HXU  38 kHz 0A1B2C3D4E5F 1 NONE"}));
            dialog.reject();
        });
    // Rejecting adds no further box.
    EXPECT_EQ(MessageBoxRecord().size(), 1u) << "nothing more at the end of the command";
}

// Nine chosen candidates plus the installed "KEPT 1" go over the limit of eight, so OK shows the
// limit box and keeps the installation as it was.
TEST_F(InstallationDialogs, NineChosenChannelsAreRefusedAndNothingIsWritten)
{
    Make(SounderModel::RM30, "RM30");
    InstallTestChannels(*installation, "KEPT", 1);
    Run(
        1,
        [&](CTransceiverInstallation& inst) {
            // Five rounds of the unit's two channels make ten candidates.
            for (int n = 0; n < 5; ++n)
                AddCandidates(true);
            // Nine of the ten with a transducer, each a unit of its own.
            int i = 0;
            for (auto& e : inst.ChannelList()) {
                if (!e->installed) {
                    // A distinct Ethernet part per candidate makes each one its own unit:
                    // "0A1B2C3D4E10" for the first, "0A1B2C3D4E19" for the tenth.
                    e->ethernetAddress = "0A1B2C3D4E" + std::to_string(10 + i);
                    e->transceiverId = "QY310 HXU V2.1 " + e->ethernetAddress;
                    // The first nine get the transducer their channel offers; the tenth stays at
                    // "NONE".
                    e->transducerName = i < 9 ? (e->channelNo == 1 ? "T38-12" : "T120-7") : "NONE";
                    // Without a description, FormatDescription rebuilds the line from the changed
                    // fields.
                    e->FormatDescription(nullptr, e->type);
                    ++i;
                }
            }
        },
        [&](CTransceiverInstallDlg& dialog) { dialog.accept(); });
    ASSERT_EQ(MessageBoxRecord().size(), 1u);
    EXPECT_EQ(MessageBoxRecord()[0].text, "Max. number of transceiver channels = 8");
    EXPECT_EQ(InstalledDescriptions(), std::vector<std::string>{"KEPT 1"});
}

// The four kinds of lines, and the ISA card's lines, which its presence
// makes found. Seen in the list as it draws them.
TEST_F(InstallationDialogs, LinesAreDrawnInTheColourOfTheirKind)
{
    // No card driver is installed here, so the card counts as absent.
    Make(SounderModel::RM30, "RM30");
    InstallTestChannels(*installation, "GONE", 1);
    InstallTestChannels(*installation, "CARD", 1, TransceiverType::DRU);
    Run(
        0,
        [&](CTransceiverInstallation& inst) {
            // The registry's channels come first; a unit like the one that
            // is gone answered.
            const auto gone = std::find_if(inst.ChannelList().begin(), inst.ChannelList().end(),
                                           [](const auto& e) { return e->description == "GONE 1"; });
            ASSERT_NE(gone, inst.ChannelList().end());
            // The copy, marked found and renamed, is an installed channel that answered.
            inst.ChannelList().push_back(std::make_unique<CTrList>(**gone));
            CTrList& answered = *inst.ChannelList().back();
            answered.found = 1;
            answered.description = "ANSWERED 1";
            AddCandidates(true);
            // The last candidate appended is channel 2; it becomes a candidate that did not
            // answer.
            inst.ChannelList().back()->found = 0;
        },
        [&](CTransceiverInstallDlg& dialog) {
            auto* list = ControlById<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
            // Read here because a not-found candidate is drawn in the list's plain text colour.
            const QColor plain = list->palette().color(QPalette::Text);
            const std::map<std::string, QColor> expected = {
                {"GONE 1", kInstalledMissing},
                {"CARD 1", kInstalledMissing},  // no card
                {"ANSWERED 1", kInstalledFound},
                {"HXU  38 kHz 0A1B2C3D4E5F 1 NONE", kPaletteText},
                {"HXU 120 kHz 0A1B2C3D4E5F 2 NONE", plain},
            };
            ASSERT_EQ(list->count(), 5);
            for (int row = 0; row < list->count(); ++row) {
                const std::string text = list->item(row)->text().toStdString();
                SCOPED_TRACE(text);
                ASSERT_TRUE(expected.count(text));
                // Each row must show its own colour, more than 10 exact pixels, and none of the
                // other colours. "GONE 1" and "CARD 1" share a colour, so for them the equal
                // colour is expected rather than refused.
                for (const auto& [other, colour] : expected) {
                    const int pixels = PixelsOfColour(*list, row, colour);
                    if (colour == expected.at(text))
                        EXPECT_GT(pixels, 10);
                    else
                        EXPECT_EQ(pixels, 0) << "no pixel of the colour of " << other;
                }
            }
            // The callback must have been asked, and only ever for the index of found candidates.
            EXPECT_FALSE(askedIndices.empty());
            for (int index : askedIndices)
                EXPECT_EQ(index, CTransceiverInstallDlg::kCandidateFoundPaletteIndex);
            // The ISA card's line has no address to change.
            const auto rowOf = [&](const char* text) {
                // findItems with an exact match returns the line; row gives its index.
                return list->row(list->findItems(text, Qt::MatchExactly).value(0));
            };
            Select(dialog, rowOf("CARD 1"));
            // A card line hides the address button, while an HXU line shows it even when the unit
            // is gone.
            EXPECT_TRUE(ControlById<QPushButton>(dialog, CTransceiverInstallDlg::kSetAddressId)->isHidden());
            Select(dialog, rowOf("GONE 1"));
            EXPECT_FALSE(ControlById<QPushButton>(dialog, CTransceiverInstallDlg::kSetAddressId)->isHidden());
        });
}

TEST_F(InstallationDialogs, CalibrationToolOnlyForTotalRunsDirectlyAndTheTransducerIsReadAgain)
{
    // For these models the calibration button stays hidden. The installation is built without
    // links or Initialize, and the dialog without a palette callback.
    for (SounderModel model : {SounderModel::QY310, SounderModel::RM30, SounderModel::QYNVU}) {
        CTransceiverInstallation other;
        other.SetModel(model);
        other.SetTrListPath(folder.string() + "/");
        CTransceiverInstallDlg dialog(other, nullptr);
        dialog.show();
        EXPECT_FALSE(ControlById<QPushButton>(dialog, CTransceiverInstallDlg::kCalibrationId)->isVisible());
    }
    Make(SounderModel::TOTAL, "TOTAL");
    // The tool notes what it was given and puts its calibrated list in
    // place.
    const fs::path tool = folder / "Pomerath.exe";
    // The calibrated list differs from the test's list only in T38-7's gain.
    std::ofstream(folder / "calibrated.ini", std::ios::binary) << TrListText("30 30 30 30 30");
    // The script writes its arguments one per line to "arguments" next to itself, then copies the
    // calibrated list over its first argument. It starts out without execute permission.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                           "cp \"$(dirname \"$0\")/calibrated.ini\" \"$1\"\n";
    Run(
        1, [&](CTransceiverInstallation&) { AddCandidates(false); },
        [&](CTransceiverInstallDlg& dialog) {
            auto* calibrate = ControlById<QPushButton>(dialog, CTransceiverInstallDlg::kCalibrationId);
            EXPECT_TRUE(calibrate->isVisible());
            EXPECT_FALSE(calibrate->isEnabled()) << "until a transducer is chosen";
            Select(dialog, Row(dialog, 1));
            Choose(dialog, "T38-7");
            EXPECT_TRUE(calibrate->isEnabled());
            // Not executable: the tool is missing.
            calibrate->click();
            ASSERT_EQ(MessageBoxRecord().size(), 1u);
            EXPECT_EQ(MessageBoxRecord()[0].text, "Missing Pomerath.exe File!!");
            EXPECT_EQ(installation->ChannelList()[0]->gain, "26.5 26.5 26.5 26.5 26.5");
            // The script is run directly. The folder's blank and quote then reach it intact, since
            // no shell ever parses the path.
            fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
            calibrate->click();
            // After the tool runs, the dialog reads the chosen transducer from the list again.
            EXPECT_EQ(installation->ChannelList()[0]->gain, "30 30 30 30 30") << "read again after the tool";
            Choose(dialog, "NONE");
            // Going back to "NONE" disables the button again.
            EXPECT_FALSE(calibrate->isEnabled());
            dialog.reject();
        });
    std::ifstream arguments(folder / "arguments");
    std::string file, transducer;
    std::getline(arguments, file);
    std::getline(arguments, transducer);
    // The first argument is the list file, the second the chosen transducer.
    EXPECT_EQ(fs::path(file), folder / "TrList.ini");
    EXPECT_EQ(transducer, "T38-7");
}

// With the card (the card simulator installed as its driver, code word 1,
// which fits TOTAL): its installed channel is drawn as found, the channel
// the list adds for it as a candidate that answered, and neither has an
// address to change.
TEST_F(InstallationDialogs, TheIsaCardsPresenceMakesItsLinesFound)
{
    // The driver is installed on a temporary machine, with the card's port, DMA and IRQ settings
    // given as arguments.
    CTempMachine machine;
    ASSERT_EQ(InstallDriver({"io=210", "dma=6", "irq=9"}), CFenvoil::kExitDone);
    Make(SounderModel::TOTAL, "TOTAL");
    {
        // Channel 2 of the card is written into the registry, so the list's channel 1 for the card
        // shows up as a separate candidate line.
        HKEY key = installation->OpenChannelsKey();
        CTrList e;
        e.transceiverId = "DRU T38 SINGLE";
        e.channelNo = 2;
        e.type = TransceiverType::DRU;
        e.transducerName = "T38-12";
        const std::string description = "CARD 2";
        e.FormatDescription(&description, e.type);
        installation->WriteChannelEntry(e, key);
        RegCloseKey(key);
    }
    // Inspect mode with no before step: the candidate line is added by the installation itself.
    Run(0, nullptr, [&](CTransceiverInstallDlg& dialog) {
        EXPECT_TRUE(installation->IsCardPresent());
        auto* list = ControlById<QListWidget>(dialog, CTransceiverInstallDlg::kChannelListId);
        ASSERT_EQ(list->count(), 2);
        for (int row = 0; row < 2; ++row) {
            const std::string text = list->item(row)->text().toStdString();
            SCOPED_TRACE(text);
            const bool installed = text == "CARD 2";
            // The candidate's text carries the driver settings, as "A210-D6-I9" from io=210, dma=6
            // and irq=9.
            EXPECT_TRUE(installed || text == "DRU  38 kHz A210-D6-I9 1 NONE");
            // The installed line is drawn in the found colour, the candidate in the palette
            // colour. Neither is drawn as missing.
            EXPECT_GT(PixelsOfColour(*list, row, installed ? kInstalledFound : kPaletteText), 10);
            EXPECT_EQ(PixelsOfColour(*list, row, kInstalledMissing), 0);
            Select(dialog, row);
            EXPECT_TRUE(ControlById<QPushButton>(dialog, CTransceiverInstallDlg::kSetAddressId)->isHidden());
        }
    });
    // Local variables are destroyed before TearDown, so the installation is released here, while
    // the temporary machine still exists.
    installation.reset();
    reg.CloseRootKeys();
}

// "Set New HXU IP Address": the address typed in the address dialog goes to
// the unit (the HXU simulator, which moves when told so), which answers
// from there; the channel, its line and its address field take it. Typing
// the address it has changes nothing and asks nothing.
TEST(InstallationDialogsNetwork, NewUnitAddressTypedInTheAddressDialogMovesTheUnit)
{
    // The body runs inside a network namespace and returns its count of failed checks.
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        QtTestApp();
        check(nettest::RouteBroadcastToLoopback(), "broadcasts stay on loopback");
        CTempHives hives;
        CRegistrySupport reg;
        check(reg.OpenRootKeys("Zelvar\\EchoSounder\\RM30\\1.0\\"), "registry");
        // The list goes straight into the hives folder; this test does not use the fixture's
        // folder.
        const fs::path folder = fs::path(hives.Folder());
        std::ofstream(folder / "TrList.ini", std::ios::binary) << TrListText();
        CHxuSimulator::Settings settings;
        settings.address = kUnitAddress;
        // Identity and Ethernet together give kUnit, so the unit matches the list's "QY310 HXU V"
        // block.
        settings.identity = "QY310 HXU V2.1";
        settings.ethernet = "0A1B2C3D4E5F";
        settings.broadcastPort = CTransceiverInstallation::kUnitPort;
        CHxuSimulator sim(settings);
        // Without the simulator nothing can answer, so the body returns early with the failures so
        // far.
        if (!check(sim.Start(), "HXU simulator on 127.0.0.2"))
            return check.failures;

        CInstallationTestRoles unitRoles;
        CTransceiverInstallation installation(unitRoles.hostLink, unitRoles.dialogLink, unitRoles.bootLink);
        installation.SetModel(SounderModel::RM30);
        installation.SetTrListPath(folder.string() + "/");
        installation.Initialize();
        std::vector<std::string> asked;
        // Each box's text is recorded and answered with OK, so every question is accepted.
        SetMessageBoxPresenter([&](HWND, const std::string& text, const std::string&, UINT) {
            asked.push_back(text);
            return IDOK;
        });
        // The first typing repeats the unit's current address.
        std::array<int, 4> typed{127, 0, 0, 2};
        std::array<int, 4> offered{};
        // The candidates are built here without setting found; no fixture is involved.
        unitRoles.dialog = [&](CTransceiverInstallation& inst) {
            std::vector<std::unique_ptr<CTrList>> built;
            inst.TrListFile().BuildFromTrList(kUnit, kUnitAddress, "Rev 2.1", "127.0.0.1", {}, built);
            for (auto& e : built)
                inst.ChannelList().push_back(std::move(e));
            CTransceiverInstallDlg dialog(inst, [](int) { return kPaletteText; });
            dialog.show();
            auto* list = dialog.findChild<QListWidget*>(QString::number(CTransceiverInstallDlg::kChannelListId));
            auto* button = dialog.findChild<QPushButton*>(QString::number(CTransceiverInstallDlg::kSetAddressId));
            auto* address = dialog.findChild<QLabel*>(QString::number(CTransceiverInstallDlg::kTransceiverIpId));
            // Registry holds no channels, so row 1 is the unit's channel 2, which is entry 1 of
            // the channel list.
            list->setCurrentRow(1);
            // The address dialog runs modally inside the button's click. This timer, firing in
            // that dialog's loop every 10 ms, records the octets offered, types the new ones and
            // accepts.
            QTimer typist;
            typist.setInterval(10);
            QObject::connect(&typist, &QTimer::timeout, [&] {
                if (auto* d = dynamic_cast<app::CIPAddressDialog*>(QApplication::activeModalWidget())) {
                    offered = d->Octets();
                    d->SetOctets(typed);
                    d->accept();
                }
            });
            typist.start();
            button->click();
            check.Equal(offered, std::array<int, 4>{127, 0, 0, 2}, "the dialog offers the unit's address");
            // Typing the same address must neither ask nor send; the address count is checked only
            // when nothing was asked.
            if (check(asked.empty(), "the same address: nothing asked, nothing sent"))
                check.Equal(sim.GetAddressChanges(), 0u, "the same address: nothing asked, nothing sent");
            typed = {127, 0, 0, 9};
            button->click();
            // The new address reaches the simulator, which moves there; the channel, its address
            // field and its line then take the address the unit answers from.
            check.Equal(sim.GetAddressChanges(), 1u, "the unit moved to 127.0.0.9");
            check.Equal(sim.Address(), 0x7F000009u, "the unit moved to 127.0.0.9");
            check.Equal(inst.ChannelList()[1]->unitAddress, 0x7F000009u, "the channel took the address");
            check.Equal(address->text(), "127.0.0.9",
                        "its address field shows it, not " + address->text().toStdString());
            check.Equal(list->item(1)->text().toStdString(), inst.ChannelList()[1]->description, "its line");
            dialog.reject();
        };
        // Mode 1 calls the dialog role above.
        installation.RunInstallation(1);
        // Only the second typing produces boxes: the question, then the unit's confirmation.
        check.Equal(asked, std::vector<std::string>{"Change the HXU IP address?", "HXU was  reprogrammed correctly!"},
                    "the question and the unit's answer");
        SetMessageBoxPresenter(nullptr);
        reg.CloseRootKeys();
        return check.failures;
    });
}
