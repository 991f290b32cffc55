// The installation command: the ISA card found through its driver, the
// registry's channels merged with the units that answer, and what the
// dialog is given.
#include "transceivers/TransceiverInstallation.h"

#include "base/AppIds.h"
#include "platform/MessageBox.h"
#include "platform/NetworkAdapters.h"
#include "platform/Paths.h"
#include "platform/TempMachine.h"
#include "sim/hxu/HxuSimulator.h"
#include "sim/nvu/NvuSimulator.h"
#include "testsupport/NetNamespace.h"
#include "tools/console/Fenvoil.h"
#include "transceivers/DRU.h"
#include "transceivers/UnitDiscovery.h"
#include "transceivers/tests/DiscoveryFixture.h"
#include "transceivers/tests/DruDriverInstall.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using discoverytest::CInstallationRig;
using discoverytest::CScopedVariable;
using discoverytest::Spoiled;

namespace {

// Builds an installed registry entry for one channel with a fixed transducer setting and
// transducer name; the tests later read the passed description back as the entry's description, so
// rows can name entries by it.
CTrList Channel(TransceiverType type, const std::string& id, int channelNo, const std::string& description)
{
    CTrList e;
    e.type = type;
    e.transceiverId = id;
    e.transducerSetting = "HXU";
    e.channelNo = channelNo;
    e.transducerName = "T38 38 kHz";
    e.installed = 1;
    e.FormatDescription(&description, type);
    return e;
}

// The temporary machine outlives each rig, so channels installed by an earlier row would still be
// in the registry; this empties the channels key before a row installs its own.
void ForgetInstalledChannels(CTransceiverInstallation& installation)
{
    CRegistrySupport reg;
    HKEY key = installation.OpenChannelsKey();
    std::string name;
    // Deletes the first subkey until none is left; the loop also stops when a deletion fails, so
    // an undeletable key cannot make it spin.
    while (key && reg.EnumFirstSubKey(key, name) && reg.DeleteKey(key, name)) {
    }
    // The key may not have opened, and is closed only if it did.
    if (key)
        RegCloseKey(key);
}

// What the list holds: description, installed, found.
std::vector<std::tuple<std::string, int, int>> Listed(CTransceiverInstallation& installation)
{
    // Comparing a vector of these tuples checks the order of the list as well as its contents.
    std::vector<std::tuple<std::string, int, int>> lines;
    for (const auto& e : installation.ChannelList())
        lines.emplace_back(e->description, e->installed, e->found);
    return lines;
}

}  // namespace

// The masked text keeps one octet for addresses below 128, two from 128 to 191, and three from 192
// up; for example 0xC0A80114 gives 192.168.1.xxx, and 0xFFFFFFFF still keeps three octets.
TEST(InstallationCommand, TheAddressShownIsTheFirstAdaptersMaskedByItsClass)
{
    const struct
    {
        std::uint32_t address;
        const char* masked;
    } rows[] = {
        {0x00000000, "0.xxx.xxx.xxx"},   {0x0A010203, "10.xxx.xxx.xxx"},  {0x7F000001, "127.xxx.xxx.xxx"},
        {0x80050607, "128.5.xxx.xxx"},   {0xBFFF0101, "191.255.xxx.xxx"}, {0xC0A80114, "192.168.1.xxx"},
        {0xFFFFFFFF, "255.255.255.xxx"},
    };
    // Each failure is streamed with its expected text so the failing row can be told apart.
    for (const auto& row : rows)
        EXPECT_EQ(CTransceiverInstallation::MaskedAddressText(row.address), row.masked) << row.masked;

    // A model that searches no network and no deck unit: the dialog opens
    // on the address of the first listed adapter.
    CTempMachine machine;
    CInstallationRig rig(SounderModel::TOTAL, false);
    CTransceiverInstallation& inst = *rig.installation;
    std::vector<std::pair<std::string, bool>> shown;
    // Each run that opens the dialog records the masked address and whether changes are allowed,
    // so the vector holds one pair per run.
    rig.roles.dialog = [&shown](CTransceiverInstallation& i) {
        shown.emplace_back(i.GetMaskedPcAddress(), i.ChangesAllowed());
    };
    bool sounder = false;
    rig.roles.sounderExists = [&sounder] { return sounder; };
    {
        CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "eth1=172.16.5.9/16;eth0=10.0.0.2/8");
        // Argument 1 with no sounder running allows changes.
        inst.RunInstallation(1);
        // Argument 0 opens the same dialog with changes not allowed.
        inst.RunInstallation(0);
        sounder = true;
        // Argument 1 with a sounder running also gives no changes.
        inst.RunInstallation(1);
    }
    // With no adapter the masked address is empty, and with the sounder gone changes are allowed
    // again.
    CScopedVariable none(CNetworkAdapters::kOverrideVariable, "");
    sounder = false;
    inst.RunInstallation(1);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{
                         {"172.16.xxx.xxx", true}, {"172.16.xxx.xxx", false}, {"172.16.xxx.xxx", false}, {"", true}}));
    // None of the four runs may show a message box.
    EXPECT_TRUE(CInstallationRig::Boxes().empty());
}

// The card of the simulated driver (code word 001, hydrography) against the
// registry's card channels; the list maps 001 to "DRU T38 CARD".
TEST(InstallationCommand, CardChannelsFromTheDriverAndTheList)
{
    CTempMachine machine;
    // The driver's resources reappear in the card channels' descriptions as A210-D6-I9 and in the
    // checks on the last entry below.
    ASSERT_EQ(InstallDriver({"io=210", "dma=6", "irq=9"}), CFenvoil::kExitDone);
    // No adapter: the search of the QY models sends nothing.
    CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "");
    // The two channels the list gives the card, as the installation describes a candidate of each.
    const std::string ch1 = "DRU  38 kHz A210-D6-I9 1 NONE", ch2 = "DRU 120 kHz A210-D6-I9 2 NONE";
    const struct
    {
        const char* legend;
        SounderModel model;
        std::vector<CTrList> installed;
        bool cardPresent;
        std::vector<std::tuple<std::string, int, int>> listed;
    } rows[] = {
        {"a first run: another card's channel goes, the card's come from the list",
         SounderModel::TOTAL,
         {Channel(TransceiverType::DRU, "DRU OLD CARD", 1, "old card 1"),
          Channel(TransceiverType::HXU, "HXU-H 1 0010F3000009", 1, "unit 1")},
         true,
         {{"unit 1", 1, 0}, {ch1, 0, 1}, {ch2, 0, 1}}},
        {"one channel of the card installed: it is found, the other is a candidate",
         SounderModel::QY310,
         {Channel(TransceiverType::DRU, "DRU T38 CARD", 1, "card 1")},
         true,
         {{"card 1", 1, 1}, {ch2, 0, 1}}},
        {"both installed: no candidate",
         SounderModel::TOTAL,
         {Channel(TransceiverType::DRU, "DRU T38 CARD", 1, "card 1"),
          Channel(TransceiverType::DRU, "DRU T38 CARD", 2, "card 2")},
         true,
         {{"card 1", 1, 0}, {"card 2", 1, 0}}},
        {"a card of another market segment counts as absent",
         SounderModel::RM30,
         {Channel(TransceiverType::DRU, "DRU OLD CARD", 1, "old card 1")},
         false,
         {{"old card 1", 1, 0}}},
    };
    // Every row gets a fresh rig but shares the machine and its driver, hence the registry
    // clean-up first.
    for (const auto& row : rows) {
        CInstallationRig rig(row.model, false);
        CTransceiverInstallation& inst = *rig.installation;
        ForgetInstalledChannels(inst);
        for (const CTrList& e : row.installed)
            rig.Install(e);
        // The first row shows the HXU channel kept but not found, since no adapter means no
        // search, while the other card's channel is dropped.
        inst.RunInstallation(1);
        EXPECT_EQ(inst.IsCardPresent(), row.cardPresent) << row.legend;
        EXPECT_EQ(Listed(inst), row.listed) << row.legend;
        EXPECT_TRUE(CInstallationRig::Boxes().empty()) << row.legend;
        // When the card is present and the last entry is a candidate, it is the card's, carrying
        // the driver's io, dma and irq, with the io read as hex 210.
        if (row.cardPresent && !inst.ChannelList().empty()) {
            const CTrList& last = *inst.ChannelList().back();
            if (!last.installed) {
                EXPECT_EQ(last.transceiverId, "DRU T38 CARD") << row.legend;
                EXPECT_EQ(last.ioAddress, 0x210) << row.legend;
                EXPECT_EQ(last.dmaChannel, 6) << row.legend;
                EXPECT_EQ(last.irq, 9) << row.legend;
            }
        }
    }
}

// Installed channels of a unit that answers are found and take what the
// answer says; those of a unit that does not stay not found; a candidate of
// an installed channel goes.
TEST(InstallationCommand, MergesTheRegistrysChannelsWithTheUnitsThatAnswer)
{
    // The lambda runs inside a network namespace and returns its failure count, which is why
    // checks go through check rather than gtest macros.
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        // Discovery broadcasts must reach the simulators listening on loopback.
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcast route"))
            return 1;
        CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "127.0.0.1/8");
        CHxuSimulator::Settings hs;
        hs.address = 0x7F000003;
        hs.ethernet = "0010F3A1B2C3";
        hs.broadcastPort = CUnitDiscovery::kUnitPort;
        CHxuSimulator hxu(hs);
        CNvuSimulator::Settings ns;
        ns.address = 0x7F000002;
        ns.tftpPort = 0;
        ns.discoveryPort = CUnitDiscovery::kDiscoveryPort;
        CNvuSimulator nvu(ns);
        if (!check(hxu.Start() && nvu.Start(), "units started"))
            return 1;

        CInstallationRig rig(SounderModel::QY310);
        CTransceiverInstallation& inst = *rig.installation;
        // The id ends with the simulator's ethernet id, so this channel belongs to the unit that
        // answers.
        CTrList answering = Channel(TransceiverType::HXU, "HXU-H 1 0010F3A1B2C3", 1, "answering 1");
        // Stale values the answer must replace on a found channel.
        answering.localPcIp = "10.0.0.1";
        answering.information = "old text";
        rig.Install(answering);
        // No simulator has this ethernet id, so this channel stays not found and keeps its own
        // values.
        rig.Install(Channel(TransceiverType::HXU, "HXU-H 1 0010F3000009", 1, "silent 1"));
        int dialogs = 0;
        rig.roles.dialog = [&](CTransceiverInstallation& i) {
            ++dialogs;
            check.Equal(i.GetMaskedPcAddress(), "127.xxx.xxx.xxx", "masked " + i.GetMaskedPcAddress());
            // The sounder being inspected asks whenever it starts; the
            // entries the dialog shows stay.
            const CTrList* shown = i.ChannelList().empty() ? nullptr : i.ChannelList().front().get();
            // The installed count stays at the registry's two while the dialog is open.
            check.Equal(i.GetTransceiverCount(), 2, "two installed while the dialog is open");
            if (check(!i.ChannelList().empty(), "a query leaves the dialog's list as it is") &&
                check.Equal(i.ChannelList().front().get(), shown, "a query leaves the dialog's list as it is"))
                check.Equal(shown->description, "answering 1", "a query leaves the dialog's list as it is");
        };
        inst.RunInstallation(1);
        check.Equal(dialogs, 1, "the dialog opened");
        const auto listed = Listed(inst);
        // The answering unit's channel 1 is installed, so its candidate is dropped and only
        // channel 2 is offered; each entry appears once.
        check.Equal(listed,
                    std::vector<std::tuple<std::string, int, int>>{
                        {"answering 1", 1, 1}, {"silent 1", 1, 0}, {"HXU 200 kHz 0010F3A1B2C3 2 NONE", 0, 1}},
                    "each channel listed once, found as its unit answered");
        // Indexing only when the list has the expected length keeps a wrong list from reading past
        // its end.
        if (listed.size() == 3) {
            const CTrList& found = *inst.ChannelList()[0];
            check.Equal(found.localPcIp, "127.0.0.1", "found: the answer's values");
            check.Equal(found.information, "HXUSIM", "found: the answer's values");
            check(inst.ChannelList()[1]->localPcIp.empty(), "not found: its own values");
        }

        // The wide-band model asks the wide-band units only.
        inst.SetModel(SounderModel::QYNVU);
        inst.RunInstallation(1);
        std::vector<TransceiverType> candidates;
        for (const auto& e : inst.ChannelList())
            if (!e->installed)
                candidates.push_back(e->type);
        check.Equal(candidates, std::vector<TransceiverType>{TransceiverType::NVU}, "one NVU candidate only");
        check(CInstallationRig::Boxes().empty(), "no box");
        return check.failures;
    });
}

// A card whose id is above 255 (257, code word "257" in the list): every
// card channel the installation offers, from the list or kept from an
// earlier installation that stored no version, carries the low byte of the
// id as its HWversion; once committed, the installed transceiver's card
// value is that byte, and the card made from it passes its check.
TEST(InstallationCommand, CardChannelsCarryTheNumberTheCardsCheckCompares)
{
    CTempMachine machine;
    // The driver reports card id 257; its low byte is 1, the value the HWversion and card checks
    // below expect.
    ASSERT_EQ(InstallDriver({"io=210", "dma=6", "irq=9"}, "--card-id=257"), CFenvoil::kExitDone);
    CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "");
    CInstallationRig rig(SounderModel::QY310, false);
    CTransceiverInstallation& inst = *rig.installation;
    // A channel kept from an earlier installation, with full settings but no stored HWversion,
    // which the run must fill in.
    CTrList kept = Channel(TransceiverType::DRU, "DRU T38 CARD", 1, "card 1");
    kept.frequency = 38000.0;
    kept.frequencyKHz = 38.0;
    kept.sampleInterval = "0.000025";
    kept.minMedMaxPulseLength = "0.000256 0.000512 0.001024 0.002048 0.004096";
    kept.minMedMaxTxPower = "100 500 1000";
    kept.txPower = 1000.0;
    ASSERT_TRUE(kept.hwVersion.empty());
    rig.Install(kept);

    std::vector<std::pair<std::string, std::string>> offered;
    // The dialog records what is offered and then commits the whole list.
    rig.roles.dialog = [&](CTransceiverInstallation& i) {
        for (const auto& e : i.ChannelList())
            offered.emplace_back(e->description, e->hwVersion);
        i.CommitChannels(i.ChannelList(), 0, "127.0.0.1");
    };
    inst.RunInstallation(1);
    ASSERT_TRUE(inst.IsCardPresent());
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::string>>{{"card 1", "1"},
                                                                         {"DRU 120 kHz A210-D6-I9 2 NONE", "1"}}));
    // After committing both card channels, one transceiver is installed.
    ASSERT_EQ(inst.GetTransceiverCount(), 1);
    const auto info = inst.GetTransceiverInfo(0);
    ASSERT_TRUE(info);
    // The stored card value must equal what CDRU derives from 257, which is 1.
    EXPECT_EQ(info->cardValue, CDRU::CardIdentity(257));
    EXPECT_EQ(info->cardValue, 1);

    CTestTransceiverServices services;
    services.model = SounderModel::QY310;
    // Shortened pauses and timeouts keep the card start quick in a test.
    UnitTimings fast;
    fast.druStartPauseMs = 0;
    fast.druSettleMs = 10;
    fast.druRestartPauseMs = 10;
    fast.druReadTimeoutMs = 300;
    // A card built from the committed info and its first channel must reach Running without
    // reporting a wrong type.
    CDRU card(*info, {*inst.GetTransceiverChannel(0, 0)}, nullptr, services, services, fast, 0, machine.DataRoot());
    EXPECT_EQ(card.GetStartState(), CDRU::StartState::Running);
    const auto status = services.GetFed().status;
    EXPECT_EQ(std::count(status.begin(), status.end(), app::ids::DRU_WRONG_TYPE), 0);
}

// What the list gets wrong in one installation command is shown in one box
// at its end, however many findings and however many readers found them;
// the next command shows its own again.
TEST(InstallationCommand, ARunShowsWhatTheListGetsWrongInOneBox)
{
    CTempMachine machine;
    ASSERT_EQ(InstallDriver({"io=210", "dma=6", "irq=9"}), CFenvoil::kExitDone);
    CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "");
    CInstallationRig rig(SounderModel::TOTAL, false);
    CTransceiverInstallation& inst = *rig.installation;
    std::string list = discoverytest::TrListText();
    // The DRU card's channel gets a zero tx power range and the T120 transducer loses its GAIN
    // line, giving two findings from different readers.
    list = Spoiled(list, "DRU T38 CARD", "MINMEDMAXTXPOWER=100 500 1000", "MINMEDMAXTXPOWER=0 0 0");
    list = Spoiled(list, "T120 120 kHz", "GAIN=27 27 27 27 27", "");
    rig.UseList(list);
    std::vector<std::size_t> boxesDuringDialog;
    std::vector<std::vector<std::string>> choices;
    // The box count seen inside the dialog shows whether the box comes before or after it; choices
    // are cleared so only the last dialog's list remains.
    rig.roles.dialog = [&](CTransceiverInstallation& i) {
        boxesDuringDialog.push_back(CInstallationRig::Boxes().size());
        choices.clear();
        for (const auto& e : i.ChannelList())
            choices.push_back(e->transducerChoices);
    };
    inst.RunInstallation(1);
    // Only the card's second channel is a candidate, and with GAIN gone no transducer fits it.
    EXPECT_EQ(choices, std::vector<std::vector<std::string>>{{"NONE"}})
        << "the card's first channel is no candidate; its second has no fit transducer";
    ASSERT_EQ(CInstallationRig::Boxes().size(), 1u);
    const std::string box = CInstallationRig::Boxes()[0];
    // The box names the list file in quotes and each finding with where it was made.
    EXPECT_NE(box.find("\"" + rig.ListFile() + "\""), std::string::npos) << box;
    EXPECT_NE(box.find("transceiver \"DRU T38 CARD\", CHANNEL1: MINMEDMAXTXPOWER=0 0 0"), std::string::npos) << box;
    EXPECT_NE(box.find("transducer \"T120 120 kHz\": GAIN= is missing"), std::string::npos) << box;

    // The second command shows its own box; the dialog saw 0 then 1 boxes, so each box appears
    // after the dialog closes.
    inst.RunInstallation(0);
    EXPECT_EQ(CInstallationRig::Boxes().size(), 2u) << "one more for the second command";
    EXPECT_EQ(boxesDuringDialog, (std::vector<std::size_t>{0, 1}));
}

// No list where the list path points: one box, which names the file tried
// on its second line, however many units answer in the command.
TEST(InstallationCommand, AMissingListIsReportedOnceWithItsPath)
{
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcast route"))
            return 1;
        // The unit answers on each of the two adapters.
        CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "127.0.0.1/8;127.0.0.5/8");
        CHxuSimulator::Settings hs;
        hs.address = 0x7F000003;
        hs.broadcastPort = CUnitDiscovery::kUnitPort;
        CHxuSimulator hxu(hs);
        if (!check(hxu.Start(), "unit started"))
            return 1;
        CInstallationRig rig(SounderModel::QY310);
        CTransceiverInstallation& inst = *rig.installation;
        // A folder beside the list file named empty holds no TrList.ini.
        const std::string folder = rig.ListFile().substr(0, rig.ListFile().rfind('/')) + "/empty/";
        inst.SetTrListPath(folder);
        // Loopback answers at once.
        inst.Discovery().SetAnswerWait(300);
        // The box names the file tried, then where the shipped list lies and how the folder is
        // chosen.
        const std::vector<std::string> once{"Missing TrList.ini file in TrList path\n" + folder +
                                            "TrList.ini\n\nThe transceiver list shipped with the program lies at\n" +
                                            CPaths::ProgramFolder() +
                                            "TrList.ini\nThe registry value TrListPath names the folder that is "
                                            "read; empty, it is the program's folder."};
        inst.RunInstallation(1);
        check.Equal(hxu.GetVersionQueries(), 2u, "asked on both adapters");
        check.Equal(CInstallationRig::Boxes(), once, "one box with the path");
        // Without a list the answering unit yields no candidate.
        check(inst.ChannelList().empty(), "no candidate");
        // The next command reports the missing list again, with one more box.
        inst.RunInstallation(1);
        check.Equal(CInstallationRig::Boxes().size(), 2u, "the next command reports it again");
        return check.failures;
    });
}
