/*
 * Exercises CTransceiverInstallation against registry keys opened in a fixture: channels are
 * written the way the installation dialog writes them, then read back as transceivers grouped by
 * id and as per-channel records. Each test initializes one installation object, since a second
 * live Initialize is a fatal report that the fixture turns into a thrown FatalReported. The reads
 * are checked for grouping, channel-number order, the eight-channel limit, number parsing, power
 * scaling and profile and channel restrictions. CommitChannels is driven through the message-box
 * hooks to check its refusals, its confirmation question and what it leaves installed.
 */
#include "transceivers/TransceiverInstallation.h"

#include "base/EchosounderError.h"
#include "platform/MessageBox.h"
#include "platform/TempHives.h"
#include "transceivers/tests/InstallationTestRoles.h"

#include <gtest/gtest.h>

namespace {

// Thrown by the fixture's fatal error handler, so a test can catch a fatal report and inspect its
// message instead of ending.
struct FatalReported
{
    // The message passed to the fatal error handler; SecondInitializeIsFatal searches it for a
    // phrase.
    std::string text;
};

class Installation : public ::testing::Test
{
protected:
    // Opens the root keys that every test and the Install helper write under, then routes fatal
    // reports into FatalReported exceptions.
    void SetUp() override
    {
        ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
        SetFatalErrorHandler([](const std::string& text) { throw FatalReported{text}; });
    }
    // Undoes SetUp in reverse order: the handler is cleared first, then the root keys are closed.
    void TearDown() override
    {
        SetFatalErrorHandler(nullptr);
        reg.CloseRootKeys();
    }

    // Installs one channel the way the installation dialog writes it.
    void Install(CTransceiverInstallation& inst, const std::string& id, int channelNo, const std::string& power = "",
                 double txPower = 0.0, const std::string& gain = "", TransceiverType type = TransceiverType::HXU)
    {
        CTrList e;
        e.transceiverId = id;
        e.channelNo = channelNo;
        e.type = type;
        // Frequency grows with the channel number, so channel 1 is written as 38000 and channel 2
        // as 76000; 38.9 kHz is written so a test can see it read back truncated to 38.
        e.frequency = 38000.0 * channelNo;
        e.frequencyKHz = 38.9;
        e.minMedMaxTxPower = power;
        e.txPower = txPower;
        e.gain = gain;
        e.localPcIp = "127.0.0.1";
        // ChannelsWithOneIdFormOneTransceiver expects "17 rev" to be read back as card value 17.
        e.hwVersion = "17 rev";
        e.fpaFilterLength = 7;
        // The description, e.g. "UNIT-A ch1", is also the name later tests use to reach this
        // channel's values under the channels key and to restrict to it.
        const std::string description = id + " ch" + std::to_string(channelNo);
        e.FormatDescription(&description, type);
        HKEY key = inst.OpenChannelsKey();
        // A fatal assertion in a void helper returns only from the helper; the calling test goes
        // on but is marked failed.
        ASSERT_NE(key, nullptr);
        inst.WriteChannelEntry(e, key);
        // The key is closed after every write, and the tests rely on later getters seeing the new
        // entry without another Initialize.
        reg.CloseKey(key);
    }

    // Declared before reg, so the hives are constructed before the registry support and destroyed
    // after it.
    CTempHives hives;
    CRegistrySupport reg;
};

}  // namespace

// With nothing written there are no transceivers, lookups return empty, and the deck unit IP is
// the default checked here.
TEST_F(Installation, NothingInstalled)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    EXPECT_EQ(inst.GetTransceiverCount(), 0);
    EXPECT_FALSE(inst.GetTransceiverInfo(0));
    EXPECT_FALSE(inst.GetTransceiverChannel(0, 0));
    EXPECT_EQ(inst.GetDeckUnitIp(), "192.168.0.114");
}

// inst stays alive while other initializes, so the second Initialize is reported through the fatal
// handler and caught below.
TEST_F(Installation, SecondInitializeIsFatal)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    CTransceiverInstallation other;
    try {
        other.Initialize();
        FAIL() << "no fatal report";
    } catch (const FatalReported& f) {
        EXPECT_NE(f.text.find("Transceiver Installation initialized twice"), std::string::npos);
    }
}

// UNIT-A's channel 2 is written before its channel 1, so the channel order below cannot come from
// write order.
TEST_F(Installation, ChannelsWithOneIdFormOneTransceiver)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    Install(inst, "UNIT-A", 2);
    Install(inst, "UNIT-A", 1);
    Install(inst, "UNIT-B", 1, "", 0.0, "", TransceiverType::DRU);
    ASSERT_EQ(inst.GetTransceiverCount(), 2);
    const auto a = inst.GetTransceiverInfo(0);
    const auto b = inst.GetTransceiverInfo(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->transceiverId, "UNIT-A");
    EXPECT_EQ(a->channelCount, 2);
    EXPECT_EQ(a->localPcIp, "127.0.0.1");
    EXPECT_EQ(b->transceiverId, "UNIT-B");
    EXPECT_EQ(b->channelCount, 1);
    // Card value 17 comes from the hardware version "17 rev" written by Install.
    EXPECT_EQ(b->cardValue, 17);
    // Slots are taken in channel-number order, whatever the key order.
    const auto first = inst.GetTransceiverChannel(0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channelNo, 1);
    EXPECT_EQ(first->description, "UNIT-A ch1");
    EXPECT_EQ(first->frequency, 38000.0);
    // The stored 38.9 kHz is read back as 38.
    EXPECT_EQ(first->frequencyKHz, 38);
    EXPECT_EQ(first->fpaFilterLength, 7);
    // UNIT-A has two channels and there are two transceivers, so slot 2, transceiver 2 and a
    // negative index are all out of range.
    EXPECT_FALSE(inst.GetTransceiverChannel(0, 2));
    EXPECT_FALSE(inst.GetTransceiverInfo(2));
    EXPECT_FALSE(inst.GetTransceiverInfo(-1));
}

// Values rewritten after Install are seen by the next read; "1e10" does not fit an int and "inf"
// is not finite, and both come back as 0.
TEST_F(Installation, StoredNumbersThatDoNotFitAnIntAreNotTaken)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    Install(inst, "UNIT-A", 1);
    HKEY key = inst.OpenChannelsKey();
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(reg.SetString(key, "UNIT-A ch1", "FrequencyKHz", "1e10"));
    ASSERT_TRUE(reg.SetString(key, "UNIT-A ch1", "FpaFlterLength", "inf"));
    reg.CloseKey(key);
    const auto record = inst.GetTransceiverChannel(0, 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->frequencyKHz, 0);
    EXPECT_EQ(record->fpaFilterLength, 0);
}

// Two units of four channels fill eight slots and UNIT-C's channel is the ninth: the third
// transceiver is still counted with one channel, yet no channel record is handed out for it.
TEST_F(Installation, NinthChannelIsRefused)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    for (int ch = 1; ch <= 4; ++ch) {
        Install(inst, "UNIT-A", ch);
        Install(inst, "UNIT-B", ch);
    }
    Install(inst, "UNIT-C", 1);
    ASSERT_EQ(inst.GetTransceiverCount(), 3);
    // Transceiver 1 slot 3 is UNIT-B's fourth channel, the eighth and last accepted.
    EXPECT_TRUE(inst.GetTransceiverChannel(1, 3));
    EXPECT_FALSE(inst.GetTransceiverChannel(2, 0));
    EXPECT_EQ(inst.GetTransceiverInfo(2)->channelCount, 1);
}

TEST_F(Installation, PowerListsAreScaledAndNumberListsRepeat)
{
    struct Case
    {
        const char* legend;
        double txPower;
        double min, med, max;
    };
    // The list "100 500 1000" has a nominal maximum of 1000; a txPower of 500 scales each value by
    // 500/1000, giving 50, 250 and 500, while 1000 or more leaves them as written.
    const Case cases[] = {
        {"half power scales all three", 500.0, 50.0, 250.0, 500.0},
        {"full power leaves them", 1000.0, 100.0, 500.0, 1000.0},
        {"more than the maximum leaves them", 2000.0, 100.0, 500.0, 1000.0},
    };
    for (const Case& c : cases) {
        // Fresh hives and root keys per case, so each case's one UNIT channel is slot 0,0 without
        // the previous case's entry; inst also ends with the iteration, so the next Initialize is
        // not a second live one.
        CTempHives fresh;
        CRegistrySupport r;
        ASSERT_TRUE(r.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
        CTransceiverInstallation inst;
        inst.Initialize();
        Install(inst, "UNIT", 1, "100 500 1000", c.txPower, "21.5");
        const auto rec = inst.GetTransceiverChannel(0, 0);
        ASSERT_TRUE(rec) << c.legend;
        EXPECT_DOUBLE_EQ(rec->txPowerMin, c.min) << c.legend;
        EXPECT_DOUBLE_EQ(rec->txPowerMed, c.med) << c.legend;
        EXPECT_DOUBLE_EQ(rec->txPowerMax, c.max) << c.legend;
        EXPECT_DOUBLE_EQ(rec->txPowerMaxNominal, 1000.0) << c.legend;
        // The single gain value "21.5" fills every gain entry.
        for (double g : rec->gain)
            EXPECT_DOUBLE_EQ(g, 21.5) << c.legend;
        r.CloseRootKeys();
    }
    double v[5];
    // Missing trailing values repeat the last parsed one: three numbers into five slots give 1,
    // 2.5, 3, 3, 3, and an empty list gives zeros.
    CTransceiverInstallation::ParseNumberList("1 2.5 3", v, 5);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{1, 2.5, 3, 3, 3}));
    CTransceiverInstallation::ParseNumberList("", v, 2);
    EXPECT_EQ(std::vector<double>(v, v + 2), (std::vector<double>{0, 0}));
}

// Records fetched before another transceiver is installed and another lookup made must keep their
// values.
TEST_F(Installation, RecordsHandedOutAreCopies)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    Install(inst, "UNIT-A", 1);
    Install(inst, "UNIT-A", 2);
    const auto info = inst.GetTransceiverInfo(0);
    const auto one = inst.GetTransceiverChannel(0, 0);
    const auto two = inst.GetTransceiverChannel(0, 1);
    Install(inst, "UNIT-B", 1);
    inst.GetTransceiverInfo(1);
    ASSERT_TRUE(one && two && info);
    EXPECT_EQ(one->channelNo, 1);
    EXPECT_EQ(two->channelNo, 2);
    EXPECT_EQ(info->transceiverId, "UNIT-A");
}

TEST_F(Installation, ProfilesAndTheOneChannelRestriction)
{
    std::string profile = "Survey";
    CInstallationTestRoles roles;
    // The lambda captures profile by reference, so changing the local string changes the profile
    // the installation sees on its next call.
    roles.profile = [&] { return profile; };
    CTransceiverInstallation inst(roles.hostLink);
    inst.Initialize();
    Install(inst, "UNIT-A", 1);
    Install(inst, "UNIT-A", 2);
    EXPECT_EQ(inst.GetTransceiverCount(), 1);
    // With an empty profile no transceiver is counted.
    profile.clear();
    EXPECT_EQ(inst.GetTransceiverCount(), 0);
    profile = "Survey";

    // Restricting to the description "UNIT-A ch2" keeps only that channel, which moves to slot 0.
    inst.SetChannelRestriction(true, "UNIT-A ch2");
    ASSERT_EQ(inst.GetTransceiverCount(), 1);
    EXPECT_EQ(inst.GetTransceiverInfo(0)->channelCount, 1);
    EXPECT_EQ(inst.GetTransceiverChannel(0, 0)->channelNo, 2);
    // A restriction matching none of the channels leaves UNIT-A with no channels but still
    // counted.
    inst.SetChannelRestriction(true, "nothing of ours");
    EXPECT_EQ(inst.GetTransceiverCount(), 1) << "a transceiver emptied by the restriction still counts";
    EXPECT_EQ(inst.GetTransceiverInfo(0)->channelCount, 0);

    // Lifting the restriction, then setting the local PC IP of transceiver 0; CheckNetworkCards
    // returns that address here.
    inst.SetChannelRestriction(false, "");
    inst.SetLocalPcIp(0, "10.0.0.7");
    EXPECT_EQ(inst.GetTransceiverInfo(0)->localPcIp, "10.0.0.7");
    EXPECT_EQ(inst.CheckNetworkCards(), "10.0.0.7");
}

namespace {

// Builds count candidates, four channels per unit: index i becomes unit NEW-(i/4), channel i%4+1,
// so i=5 is NEW-1 channel 2, each with its own Ethernet address.
std::vector<std::unique_ptr<CTrList>> Candidates(int count, const char* transducer)
{
    std::vector<std::unique_ptr<CTrList>> list;
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<CTrList>();
        e->transceiverId = "NEW-" + std::to_string(i / 4);
        e->channelNo = i % 4 + 1;
        e->transducerName = transducer;
        e->frequency = 200000.0;
        e->ethernetAddress = "00907200000" + std::to_string(i);
        e->FormatDescription(nullptr, TransceiverType::HXU);
        list.push_back(std::move(e));
    }
    return list;
}

}  // namespace

TEST_F(Installation, CommitReplacesTheInstalledChannels)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    Install(inst, "OLD", 1);
    auto list = Candidates(3, "RM200");
    // Transducer "NONE" marks the middle candidate as not to be installed; CommitChannels removes
    // it from list, leaving NEW-0 with channels 1 and 3.
    list[1]->transducerName = "NONE";
    // Cleared so the last recorded message is this commit's own question.
    ClearMessageBoxRecord();
    ASSERT_EQ(inst.CommitChannels(list, 1, "10.0.0.9"), CTransceiverInstallation::kCommitted);
    EXPECT_EQ(list.size(), 2u) << "the channel without a transducer is not installed";
    ASSERT_EQ(inst.GetTransceiverCount(), 1);
    EXPECT_EQ(inst.GetTransceiverInfo(0)->transceiverId, "NEW-0");
    EXPECT_EQ(inst.GetTransceiverInfo(0)->channelCount, 2);
    EXPECT_EQ(inst.GetTransceiverChannel(0, 1)->channelNo, 3);
    EXPECT_EQ(inst.GetTransceiverChannel(0, 0)->transducerName, "RM200");
    // The deck unit IP is taken from the commit's last argument.
    EXPECT_EQ(inst.GetDeckUnitIp(), "10.0.0.9");
    ASSERT_FALSE(MessageBoxRecord().empty());
    EXPECT_EQ(MessageBoxRecord().back().text, "Do you really want to change the installation?");
}

TEST_F(Installation, CommitOfNineChannelsOrWithoutConsentWritesNothing)
{
    CTransceiverInstallation inst;
    inst.Initialize();
    Install(inst, "OLD", 1);
    auto nine = Candidates(9, "RM200");
    ClearMessageBoxRecord();
    // Nine channels are refused before any question, leaving exactly one message, the limit.
    EXPECT_EQ(inst.CommitChannels(nine, 0, "1.2.3.4"), CTransceiverInstallation::kTooManyChannels);
    ASSERT_EQ(MessageBoxRecord().size(), 1u);
    EXPECT_EQ(MessageBoxRecord()[0].text, "Max. number of transceiver channels = 8");
    // Nine candidates with the last marked "NONE" leave eight to install, which is at the limit.
    auto eight = Candidates(9, "RM200");
    eight[8]->transducerName = "NONE";
    // A presenter answering IDCANCEL declines the confirmation, so the commit reports kCancelled
    // and OLD stays installed.
    SetMessageBoxPresenter([](HWND, const std::string&, const std::string&, UINT) { return IDCANCEL; });
    EXPECT_EQ(inst.CommitChannels(eight, 0, "1.2.3.4"), CTransceiverInstallation::kCancelled);
    SetMessageBoxPresenter(nullptr);
    ASSERT_EQ(inst.GetTransceiverCount(), 1);
    EXPECT_EQ(inst.GetTransceiverInfo(0)->transceiverId, "OLD");
    // With the presenter reset, the same eight channels commit as NEW-0 and NEW-1.
    EXPECT_EQ(inst.CommitChannels(eight, 0, "1.2.3.4"), CTransceiverInstallation::kCommitted);
    EXPECT_EQ(inst.GetTransceiverCount(), 2);
}

// Two chosen channels the installation would keep as one: the commit names
// both and their units and writes nothing, so that neither is dropped.
TEST_F(Installation, CommitOfTwoChannelsHeldAsOneWritesNothing)
{
    // Builds a channel-1, 200 kHz QY42 candidate; its unit address appears in the refusal text,
    // 0x7F000002 as 127.0.0.2.
    auto qy42 = [](const std::string& ethernet, const std::string& id, std::uint32_t address,
                   const std::string& transducer) {
        auto e = std::make_unique<CTrList>();
        e->type = TransceiverType::QY42;
        e->transceiverId = id;
        e->unitAddress = address;
        e->channelNo = 1;
        e->frequency = 200000.0;
        e->ethernetAddress = ethernet;
        e->transducerName = transducer;
        e->FormatDescription(nullptr, e->type);
        return e;
    };
    const std::string advice = "\nwould be installed as one channel.\n\nEach unit needs its own Ethernet address and "
                               "TransceiverID. The installation is not changed.";
    struct Case
    {
        const char* what;
        const char* firstEthernet;
        const char* secondEthernet;
        const char* secondId;
        const char* secondTransducer;
        std::string refusal;  // empty: both committed
        int units;            // installed after the commit
    };
    // Ethernet addresses that differ only in case count as one, and a candidate with transducer
    // "NONE" takes no part in a clash.
    const Case cases[] = {
        {"no Ethernet addresses", "", "", "UNIT-2", "T200",
         "QY42 200 kHz  1 T200 of UNIT-1 at 127.0.0.2\nand QY42 200 kHz  1 T200 of UNIT-2 at 127.0.0.5" + advice, 1},
        {"names that differ in case only", "0A0000004201", "0a0000004201", "UNIT-2", "T200",
         "QY42 200 kHz 0A0000004201 1 T200 of UNIT-1 at 127.0.0.2\nand QY42 200 kHz 0a0000004201 1 T200 of UNIT-2 at "
         "127.0.0.5" +
             advice,
         1},
        {"one transceiver id", "0A0000004201", "0A0000004202", "UNIT-1", "T200",
         "QY42 200 kHz 0A0000004201 1 T200 of UNIT-1 at 127.0.0.2\nand QY42 200 kHz 0A0000004202 1 T200 of UNIT-1 at "
         "127.0.0.5" +
             advice,
         1},
        {"one name, one of them without a transducer", "", "", "UNIT-2", "NONE", "", 1},
        {"two units of their own", "0A0000004201", "0A0000004202", "UNIT-2", "T200", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTransceiverInstallation inst;
        inst.Initialize();
        Install(inst, "OLD", 1);
        std::vector<std::unique_ptr<CTrList>> list;
        list.push_back(qy42(c.firstEthernet, "UNIT-1", 0x7F000002, "T200"));
        list.push_back(qy42(c.secondEthernet, c.secondId, 0x7F000005, c.secondTransducer));
        ClearMessageBoxRecord();
        const auto result = inst.CommitChannels(list, 0, "1.2.3.4");
        ASSERT_FALSE(MessageBoxRecord().empty());
        EXPECT_EQ(inst.GetTransceiverCount(), c.units);
        if (c.refusal.empty()) {
            EXPECT_EQ(result, CTransceiverInstallation::kCommitted);
            EXPECT_EQ(MessageBoxRecord()[0].text, "Do you really want to change the installation?");
            continue;
        }
        EXPECT_EQ(result, CTransceiverInstallation::kChannelClash);
        // The refusal comes alone, with no confirmation question, the installation still holds OLD
        // and the list is not pruned.
        ASSERT_EQ(MessageBoxRecord().size(), 1u) << "no question after the refusal";
        EXPECT_EQ(MessageBoxRecord()[0].text, c.refusal);
        EXPECT_EQ(inst.GetTransceiverInfo(0)->transceiverId, "OLD");
        EXPECT_EQ(list.size(), 2u) << "the dialog's entries as they were";
    }
}
