// Unit discovery and the change of a unit's address: the readers of the
// units' answers, which answers give candidates, and the network road
// against the simulated units in a network namespace of the test's own.
#include "transceivers/UnitDiscovery.h"

#include "platform/NetworkAdapters.h"
#include "platform/Socket.h"
#include "sim/geo/GeoSimulator.h"
#include "sim/hxu/HxuSimulator.h"
#include "sim/nvu/NvuSimulator.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/Wait.h"
#include "transceivers/Bootp.h"
#include "transceivers/tests/DiscoveryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <tuple>

using discoverytest::CInstallationRig;
using discoverytest::CScopedVariable;
using Bytes = CUnitDiscovery::Bytes;

namespace {

constexpr std::uint32_t kNvuAddress = 0x7F000002;
constexpr std::uint32_t kHxuAddress = 0x7F000003;
constexpr std::uint32_t kDeckAddress = 0x7F000004;
// Twelve hex digits with no separators, the only form HxuAddressChange accepts. The HXU simulator
// puts it at the end of its description "HXU-H 1 0010F3A1B2C3", from which discovery takes the
// entry's Ethernet address.
constexpr const char* kHxuEthernet = "0010F3A1B2C3";

// Whole-string match against every element. A box text must equal the expected text exactly, not
// merely contain it.
bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Builds the entry discovery would list for one channel of the HXU. Channel 1 gets 38000 Hz and
// any other channel 200000 Hz. An installed entry carries the transducer "T38 38 kHz", and one
// that is not installed carries "NONE".
CTrList HxuEntry(int channelNo, std::uint32_t address, bool installed)
{
    CTrList e;
    e.type = TransceiverType::HXU;
    e.transceiverId = std::string("HXU-H 1 ") + kHxuEthernet;
    e.transducerSetting = "HXU";
    e.ethernetAddress = kHxuEthernet;
    e.channelNo = channelNo;
    e.frequency = channelNo == 1 ? 38000.0 : 200000.0;
    e.unitAddress = address;
    e.transducerName = installed ? "T38 38 kHz" : "NONE";
    e.installed = installed;
    // Called last because the description is made from the fields set above. StoredAddress later
    // finds the installed channel in the registry by this same description.
    e.FormatDescription(nullptr, e.type);
    return e;
}

CTrList NvuEntry(int channelNo, std::uint32_t address, bool installed)
{
    CTrList e;
    e.type = TransceiverType::NVU;
    e.transceiverId = "NVU 00001a2b";
    e.transducerSetting = "NVU 38 -H";
    e.ethernetAddress = "02-00-00-00-1A-2B";
    e.channelNo = channelNo;
    e.frequency = 38000.0;
    e.unitAddress = address;
    e.transducerName = installed ? "T38 38 kHz" : "NONE";
    e.installed = installed;
    e.FormatDescription(nullptr, e.type);
    return e;
}

// The unit's address of an installed channel as the registry keeps it.
std::optional<DWORD> StoredAddress(CTransceiverInstallation& installation, const std::string& description)
{
    // Reads the value "HXUIPAddress" under the channel's description in the installation's
    // channels key.
    CRegistrySupport reg;
    HKEY key = installation.OpenChannelsKey();
    DWORD address = 0;
    // The read is attempted only when the key opened. The key is closed only in that case too.
    const bool found = key && reg.GetDword(key, description, "HXUIPAddress", address, FALSE);
    if (key)
        RegCloseKey(key);
    // No value means nullopt, and nullopt never equals an address in the checks. A channel that
    // was never written therefore fails them and does not pass as zero.
    return found ? std::optional<DWORD>(address) : std::nullopt;
}

}  // namespace

// --- requests and answers ------------------------------------------------

TEST(DiscoveryRequests, BytesOfEveryRequest)
{
    // Each request is a fixed byte string. The NVU ones open with 12, which is their own length in
    // bytes. The HXU version request is four bytes with no length in front.
    EXPECT_EQ(CUnitDiscovery::HxuVersionRequest(), (Bytes{'V', 'R', 0, 0}));
    EXPECT_EQ(CUnitDiscovery::NvuVersionRequest(), (Bytes{12, 0, 0, 0, 'V', 'R', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CUnitDiscovery::DeckUnitStart(), (Bytes{'B', 'E', 'G', 'I', 'N', 0, 0, 0}));
    EXPECT_EQ(CUnitDiscovery::UnitReset(), (Bytes{12, 0, 0, 0, 'R', 'E', 'S', 0, 1, 0, 0, 0}));
    // The Ethernet address goes last digit pair first, the new address in
    // network order.
    EXPECT_EQ(CUnitDiscovery::HxuAddressChange("0010f3A1B2C3", 0xC0A80A21),
              (Bytes{'I', 'S', 0, 0, 0xC3, 0xB2, 0xA1, 0xF3, 0x10, 0x00, 0, 0, 192, 168, 10, 33}));
    // These are refused: eleven digits, thirteen digits, a non-hex 'G', the dashed form, and the
    // empty string. An unreadable address gives no request bytes at all.
    for (const char* bad : {"0010F3A1B2C", "0010F3A1B2C3D", "0010F3A1B2CG", "00-10-F3-A1-B2-C3", ""})
        EXPECT_FALSE(CUnitDiscovery::HxuAddressChange(bad, 1)) << bad;

    // The parser takes dashed, plain and colon forms in any letter case. HardwareAddressText
    // always writes lower case with colons, the form later handed to the boot server.
    const auto a = CUnitDiscovery::ParseEthernetAddress("02-00-00-00-1a-2B");
    ASSERT_TRUE(a);
    EXPECT_EQ(CUnitDiscovery::HardwareAddressText(*a), "02:00:00:00:1a:2b");
    EXPECT_TRUE(CUnitDiscovery::ParseEthernetAddress("0010F3A1B2C3"));
    EXPECT_TRUE(CUnitDiscovery::ParseEthernetAddress("00:10:f3:a1:b2:c3"));
    // Five pairs, seven pairs, a non-hex pair and non-hex characters are all refused.
    for (const char* bad : {"02-00-00-00-1A", "02-00-00-00-1A-2B-3C", "02-00-00-00-1A-2X", "????????????"})
        EXPECT_FALSE(CUnitDiscovery::ParseEthernetAddress(bad)) << bad;
}

// Answers are received one after another into one buffer: a field past the
// length of the answer at hand is empty, never what a longer answer before
// it left there.
TEST(DiscoveryAnswers, FieldsPastTheReceivedLengthAreEmpty)
{
    // One zeroed buffer of the reader's size, reused for every answer as a receive loop would
    // reuse it. receive copies only the first length bytes, so older bytes past that point stay in
    // place for the readers to ignore.
    std::vector<BYTE> buffer(CUnitDiscovery::kReplyBufferSize, 0);
    auto receive = [&buffer](const std::vector<std::uint8_t>& answer, std::size_t length) {
        std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin());
        return length;
    };

    // The long answer goes in whole first, so every byte the short answers don't overwrite still
    // holds its data.
    const auto longHxu = CHxuSimulator::EncodeVersion("HXU-F 1 OLD", "OLDVER", true, "old fault");
    receive(longHxu, longHxu.size());
    const auto shortHxu = CHxuSimulator::EncodeVersion("HXU-H 1 0010F3A1B2C3", "NEWVER", false, "");
    // Only 20 bytes arrive, and the description comes back as its first 8 characters, "HXU-H 1 ".
    // The field is cut at the received length instead of running on into the old answer's "OLD"
    // text.
    std::size_t n = receive(shortHxu, 20);
    auto hxu = CUnitDiscovery::ReadHxuVersionAnswer(buffer.data(), n);
    ASSERT_TRUE(hxu);
    EXPECT_EQ(hxu->description, "HXU-H 1 ");
    EXPECT_EQ(hxu->information, "");
    EXPECT_EQ(hxu->errorFlag, 0u);
    EXPECT_EQ(hxu->errorText, "");
    // At 272 bytes the description is whole, but only "NEWV" of the information arrives. The error
    // flag reads 0 from the new answer, not the 1 the old one left.
    n = receive(shortHxu, 272);
    hxu = CUnitDiscovery::ReadHxuVersionAnswer(buffer.data(), n);
    ASSERT_TRUE(hxu);
    EXPECT_EQ(hxu->description, "HXU-H 1 0010F3A1B2C3");
    EXPECT_EQ(hxu->information, "NEWV");
    EXPECT_EQ(hxu->errorFlag, 0u);
    // Read whole, the old answer does have the flag and text, which shows they were in the buffer
    // and were kept out above only by the length.
    hxu = CUnitDiscovery::ReadHxuVersionAnswer(longHxu.data(), longHxu.size());
    ASSERT_TRUE(hxu);
    EXPECT_EQ(hxu->errorFlag, 1u);
    EXPECT_EQ(hxu->errorText, "old fault");

    // Here the old NVU answer carries serial 7. Cut at 30 bytes, the new one still gives its
    // serial 0x1A2B but no information. Cut at 20, the serial reads 0 rather than the 7 lying
    // there.
    const auto longNvu = CNvuSimulator::MakeVersionAnswer(false, 7, "Serial no.7\r\nBoard 1: 38 kHz\r\n");
    receive(longNvu, longNvu.size());
    const auto shortNvu = CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, "Board 1: 200 kHz\r\n");
    n = receive(shortNvu, 30);
    auto nvu = CUnitDiscovery::ReadNvuVersionAnswer(buffer.data(), n);
    ASSERT_TRUE(nvu);
    EXPECT_EQ(nvu->serial, 0x1A2Bu);
    EXPECT_EQ(nvu->information, "");
    n = receive(shortNvu, 20);
    nvu = CUnitDiscovery::ReadNvuVersionAnswer(buffer.data(), n);
    ASSERT_TRUE(nvu);
    EXPECT_EQ(nvu->serial, 0u);

    // Not answers at all.
    const BYTE v[] = {'V', 0, 0};
    // A three-byte 'V' datagram, a 'W' datagram and an NVU answer cut to 7 bytes are each refused.
    // None of them gives an answer.
    EXPECT_FALSE(CUnitDiscovery::ReadHxuVersionAnswer(v, sizeof v));
    const BYTE w[] = {'W', 0, 0, 0};
    EXPECT_FALSE(CUnitDiscovery::ReadHxuVersionAnswer(w, sizeof w));
    EXPECT_FALSE(CUnitDiscovery::ReadNvuVersionAnswer(shortNvu.data(), 7));
}

TEST(DiscoveryAnswers, UnitTexts)
{
    // The unit text is read line by line. The serial comes after "Serial no.", the Ethernet
    // address has its trailing space trimmed, and each revision is taken from the "Rev" line after
    // its software line. Of seven board lines only 38 and 200 kHz come out: zero, negative and
    // non-numeric frequencies are dropped.
    const auto nvu = CUnitDiscovery::ReadNvuUnitText("NVU SIM\r\nSerial no.6699\r\nEthernet: 02-00-00-00-1A-2B \r\n"
                                                     "PPC Embedded Software\r\nRev 1.4.2\r\n"
                                                     "PPC Download Software\r\nRev 2.0.1\r\n"
                                                     "Board 1: 38 kHz\r\nBoard 2: 0 kHz\r\nBoard 3 : 200 kHz\r\n"
                                                     "Board 4: -5 kHz\r\nBoard 5: none\r\nBoard 6 200 kHz\r\n");
    EXPECT_EQ(nvu.serial, 6699);
    EXPECT_EQ(nvu.ethernet, "02-00-00-00-1A-2B");
    EXPECT_EQ(nvu.embeddedRevision, "1.4.2");
    EXPECT_EQ(nvu.downloadRevision, "2.0.1");
    EXPECT_EQ(nvu.boardKHz, (std::vector<double>{38.0, 200.0}));
    // "Serial no." with no digits leaves the serial empty rather than 0, and no board line means
    // no boards.
    const auto empty = CUnitDiscovery::ReadNvuUnitText("Serial no.\r\n");
    EXPECT_FALSE(empty.serial);
    EXPECT_TRUE(empty.boardKHz.empty());

    // The deck unit's fields are read from the simulator's default BEGIN answer. A NaN frequency
    // or a text with no frequency leaves the frequency empty.
    const auto deck = CUnitDiscovery::ReadDeckUnitText(CGeoSimulator::Settings().beginAnswer);
    EXPECT_EQ(deck.serial, 4711);
    EXPECT_EQ(deck.ethernet, "02-00-00-00-12-67");
    EXPECT_EQ(deck.version, "2.3");
    EXPECT_EQ(deck.frequencyKHz, 200.0);
    EXPECT_FALSE(CUnitDiscovery::ReadDeckUnitText("Frequency: nan kHz").frequencyKHz);
    EXPECT_FALSE(CUnitDiscovery::ReadDeckUnitText("GEOSIM READY").frequencyKHz);
}

// Which answers become candidates, by model, mark, error flag and board word.
TEST(DiscoveryAnswers, WhichAnswersGiveCandidates)
{
    const std::string nvuText = "Serial no.6699\r\nEthernet: 02-00-00-00-1A-2B\r\nBoard 1: 38 kHz\r\n";
    // Each row is one datagram handed to a fresh installation of the given sounder model. It gives
    // the number of list entries expected and the one box expected, if any.
    const struct
    {
        const char* legend;
        SounderModel model;
        std::vector<std::uint8_t> answer;
        std::size_t entries;
        const char* box;  // a box shown, or null for none
    } rows[] = {
        {"a hydrography HXU on QY310", SounderModel::QY310,
         CHxuSimulator::EncodeVersion("HXU-H 1 0010F3A1B2C3", "HXUSIM", false, ""), 2, nullptr},
        {"a fishery HXU on QY210 is not used", SounderModel::QY210,
         CHxuSimulator::EncodeVersion("HXU-F 1 0010F3A1B2C3", "HXUSIM", false, ""), 0, nullptr},
        {"a fishery HXU on TOTAL is used", SounderModel::TOTAL,
         CHxuSimulator::EncodeVersion("HXU-F 1 0010F3A1B2C3", "HXUSIM", false, ""), 2, nullptr},
        {"a fishery HXU on RM30 is used", SounderModel::RM30,
         CHxuSimulator::EncodeVersion("HXU-F 1 0010F3A1B2C3", "HXUSIM", false, ""), 2, nullptr},
        {"an HXU in its fatal state", SounderModel::QY310,
         CHxuSimulator::EncodeVersion("HXU-H 1 0010F3A1B2C3", "HXUSIM", true, "DSP halted"), 0,
         "\n\nA fatal error was received from the above transceiver:\n\nDSP halted"},
        {"an HXU the list does not describe", SounderModel::QY310,
         CHxuSimulator::EncodeVersion("HXU-H 9 0010F3A1B2C3", "HXUSIM", false, ""), 0, nullptr},
        {"an NVU board of the list", SounderModel::QYNVU, CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, nvuText), 1,
         nullptr},
        {"an NVU whose text holds the board word after its start", SounderModel::QYNVU,
         CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, nvuText + "KVL58 Master\r\n"), 0, nullptr},
        {"an NVU whose text begins with the board word", SounderModel::QYNVU,
         CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, "KVL58 " + nvuText), 1, nullptr},
        {"an NVU of no board", SounderModel::QYNVU,
         CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, "Serial no.6699\r\n"), 0, nullptr},
        {"an NVU board the list does not describe", SounderModel::QYNVU,
         CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, "Board 1: 12 kHz\r\n"), 0,
         "Sorry,transceiver description not found!"},
        {"an NVU answer whose length reads as an HXU answer's code", SounderModel::QYNVU,
         [&] {
             // The answer is padded to 86 bytes and its leading length byte set to match. 86 is
             // the code of 'V', the byte an HXU version request opens with, yet the answer must
             // still be read as an NVU answer and give its one board.
             auto a = CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, "Board 1: 38 kHz\r\n");
             a.resize(86, 0);
             a[0] = 86;
             return a;
         }(),
         1, nullptr},
        {"a datagram of another kind", SounderModel::QY310, {'W', 0, 0, 0, 'x', 0}, 0, nullptr},
    };
    for (const auto& row : rows) {
        CInstallationRig rig(row.model);
        rig.installation->Discovery().TakeAnswer(row.answer.data(), row.answer.size(), kHxuAddress, "127.0.0.1");
        // HXU answers that are used give two entries, one per channel. The NVU rows give one entry
        // per board the list describes, and nvuText names a single board.
        EXPECT_EQ(rig.List().size(), row.entries) << row.legend;
        const auto boxes = CInstallationRig::Boxes();
        if (row.box)
            EXPECT_TRUE(Has(boxes, row.box)) << row.legend;
        else
            EXPECT_TRUE(boxes.empty()) << row.legend << ": " << (boxes.empty() ? "" : boxes[0]);
        // Only the fatal row gives a box. Its caption and the one recorded beep pair are checked
        // here as well.
        if (std::string(row.legend) == "an HXU in its fatal state") {
            EXPECT_EQ(MessageBoxRecord().at(0).caption, "Error from HXU Transceiver");
            EXPECT_EQ(rig.beeps, (std::vector<std::pair<unsigned, unsigned>>{{1000, 2000}}));
        }
    }
}

// Every builder of candidates leaves out what the list gets wrong: the HXU's
// channel without power, the wide-band board's sample interval in the wrong
// unit, the tow fish's zero power and a transducer without its maximum
// power. Nothing is shown until the installation reports, and then all of
// it in one box that names the file.
TEST(DiscoveryAnswers, EveryBuilderLeavesOutWhatTheListGetsWrong)
{
    using discoverytest::Spoiled;
    // Four spoilings, one for each builder. Each names a block of the list, the text to find in it
    // and its replacement. An empty replacement removes the line.
    std::string list = discoverytest::TrListText();
    list = Spoiled(list, "CHANNEL2", "MINMEDMAXTXPOWER=100 500 1000", "");  // of HXU-H 1, the first block
    list = Spoiled(list, "NVU 38 -H", "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
                   "SAMPLEINTERVALDEFAULT=0.1");
    list = Spoiled(list, "GEO 200.000 -H", "MINMEDMAXTXPOWER=100 500 1000", "MINMEDMAXTXPOWER=0 500 1000");
    list = Spoiled(list, "T200 200 kHz", "MAXTXPOWER=1000", "");
    // QY310 takes HXU, NVU and GEO answers alike, so one rig feeds all three builders.
    CInstallationRig rig(SounderModel::QY310);
    rig.UseList(list);
    CUnitDiscovery& discovery = rig.installation->Discovery();
    const auto hxu = CHxuSimulator::EncodeVersion("HXU-H 1 0010F3A1B2C3", "HXUSIM", false, "");
    discovery.TakeAnswer(hxu.data(), hxu.size(), kHxuAddress, "127.0.0.1");
    const auto nvu = CNvuSimulator::MakeVersionAnswer(false, 0x1A2B, "Board 1: 38 kHz\r\nBoard 2: 200 kHz\r\n");
    discovery.TakeAnswer(nvu.data(), nvu.size(), kNvuAddress, "127.0.0.1");
    // The GEO entries are built straight from the deck unit's BEGIN text instead of through
    // TakeAnswer.
    discovery.BuildGeoEntries(CGeoSimulator::Settings().beginAnswer, kDeckAddress, "127.0.0.4");

    // Only type, frequency and transducer choices are compared. That is enough to show which
    // channels survived and which transducers were offered.
    std::vector<std::tuple<TransceiverType, double, std::vector<std::string>>> offered;
    for (const auto& e : rig.List())
        offered.emplace_back(e->type, e->frequency, e->transducerChoices);
    // Four things are missing here. GEO is absent because its zero power drops its only channel,
    // and the HXU's second channel is absent for lack of power. The NVU's 38 kHz board is absent
    // for its bad sample interval. T200 is missing from the 200 kHz board's choices.
    EXPECT_EQ(offered, (std::vector<std::tuple<TransceiverType, double, std::vector<std::string>>>{
                           {TransceiverType::HXU, 38000.0, {"NONE", "T38 38 kHz"}},
                           {TransceiverType::NVU, 200000.0, {"NONE"}},
                       }))
        << "the HXU's first channel and the wide-band unit's second board, without the unfit transducer";
    EXPECT_TRUE(CInstallationRig::Boxes().empty()) << "the builders show nothing themselves";

    // Called twice, yet only one box appears, so findings already reported are not shown again.
    rig.installation->ReportTrListFindings();
    rig.installation->ReportTrListFindings();
    ASSERT_EQ(CInstallationRig::Boxes().size(), 1u);
    const std::string box = CInstallationRig::Boxes()[0];
    // rfind at position 0 holds only when the box begins with the header naming the list file.
    EXPECT_EQ(box.rfind("Errors in the transceiver list file\n\"" + rig.ListFile() + "\"\n", 0), 0u) << box;
    // Each finding must start a line of its own, hence the leading "\n" in the search.
    for (const char* finding : {
             "transceiver \"HXU-H 1\", CHANNEL2: MINMEDMAXTXPOWER= is missing",
             "transceiver \"NVU 38 -H\", CHANNEL1: SAMPLEINTERVALDEFAULT=0.1: each number must lie above 0 and "
             "below 0.1 s",
             "transceiver \"GEO 200.000 -H\", CHANNEL1: MINMEDMAXTXPOWER=0 500 1000: each number must lie above 0 "
             "and below 50000 W",
             "transducer \"T200 200 kHz\": MAXTXPOWER= is missing",
         })
        EXPECT_NE(box.find(std::string("\n") + finding), std::string::npos) << finding << " in\n" << box;
}

// --- the network road ----------------------------------------------------

TEST(DiscoveryOnTheNetwork, FindsTheSimulatedUnitsWithTheirFields)
{
    // The lambda runs in a network namespace of its own. Its return value is the failure count,
    // and any nonzero count fails the test. check returns its condition, so a failed setup step
    // ends the run early.
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        // Broadcasts are routed to loopback so that discovery's broadcasts reach simulators bound
        // to 127.0.0.x addresses.
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcast route"))
            return 1;
        CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "127.0.0.1/8");
        CNvuSimulator::Settings ns;
        ns.address = kNvuAddress;
        ns.tftpPort = 0;
        // Each simulator listens on the port that the matching Discover call below sends to:
        // kDiscoveryPort for the NVU and kUnitPort for the HXU.
        ns.discoveryPort = CUnitDiscovery::kDiscoveryPort;
        ns.boardKHz = {38, 200};
        CNvuSimulator nvu(ns);
        CHxuSimulator::Settings hs;
        hs.address = kHxuAddress;
        hs.ethernet = kHxuEthernet;
        hs.broadcastPort = CUnitDiscovery::kUnitPort;
        CHxuSimulator hxu(hs);
        CGeoSimulator::Settings gs;
        gs.address = kDeckAddress;
        gs.triggerPort = 0;
        CGeoSimulator geo(gs);
        if (!check(nvu.Start() && hxu.Start() && geo.Start(), "units started"))
            return 1;

        CInstallationRig rig(SounderModel::QY310);
        CTransceiverInstallation& inst = *rig.installation;
        // With 0 as the first argument, QueryDeckUnit sends no BEGIN and lists nothing. After
        // SetDeckUnit(1, …) the same query reaches the simulator.
        inst.SetDeckUnit(0, "127.0.0.4");
        inst.Discovery().QueryDeckUnit();
        check.Equal(geo.GetBegins(), 0u, "no deck unit asked while it is not enabled");
        check(rig.List().empty(), "no deck unit asked while it is not enabled");
        inst.SetDeckUnit(1, "127.0.0.4");
        inst.Discovery().QueryDeckUnit();
        // The entries are in the list as soon as each Discover call returns, which is why they can
        // be checked right after with no waiting.
        const auto nvuRequest = CUnitDiscovery::NvuVersionRequest();
        inst.Discovery().Discover(CUnitDiscovery::kDiscoveryPort, nvuRequest.data(),
                                  static_cast<int>(nvuRequest.size()));
        const auto hxuRequest = CUnitDiscovery::HxuVersionRequest();
        inst.Discovery().Discover(CUnitDiscovery::kUnitPort, hxuRequest.data(), static_cast<int>(hxuRequest.size()));
        check(CInstallationRig::Boxes().empty(), "no box");

        // Entries are grouped by type in list order. The index checks below depend on that order:
        // channel 1 before channel 2, and board 1 before board 2.
        std::map<TransceiverType, std::vector<const CTrList*>> byType;
        for (const auto& e : rig.List())
            byType[e->type].push_back(e.get());
        check.Equal(byType[TransceiverType::GEO].size(), 2u, "two GEO entries of the block's one channel");
        check.Equal(byType[TransceiverType::NVU].size(), 2u, "an NVU entry of each board");
        check.Equal(byType[TransceiverType::HXU].size(), 2u, "two HXU entries");
        // Stops before the indexing below, which would run out of range if any group had fewer
        // than two entries.
        if (check.failures)
            return check.failures;

        for (int i = 0; i < 2; ++i) {
            // The GEO id is the deck address in decimal. Both entries share one Ethernet address,
            // and their descriptions differ only in the channel number.
            const CTrList& g = *byType[TransceiverType::GEO][static_cast<std::size_t>(i)];
            check.Equal(g.channelNo, i + 1, "GEO channel numbers run on");
            check.Equal(g.transceiverId, std::to_string(kDeckAddress), "GEO id " + g.transceiverId);
            check.Equal(g.transducerSetting, "GEO 200.000 -H", "GEO block " + g.transducerSetting);
            check.Equal(g.unitAddress, kDeckAddress, "GEO addresses");
            check.Equal(g.localPcIp, "127.0.0.4", "GEO addresses");
            check.Equal(g.information, "Geo ver. 2.3", "GEO text " + g.information);
            check.Equal(g.ethernetAddress, "02-00-00-00-12-67", "GEO Ethernet " + g.ethernetAddress);
            check.Equal(g.frequency, 200000.0, "GEO channel values");
            check.Equal(g.transducerName, "NONE", "GEO channel values");
            check(!g.installed, "GEO channel values");
            check.Equal(g.description, "GEO 200 kHz 02-00-00-00-12-67 " + std::to_string(i + 1) + " NONE",
                        "GEO description " + g.description);
        }
        // The two boards share one unit label and have their channel numbers counted across the
        // boards. Each board takes the block of its own frequency. The hardware version joins the
        // embedded and download revisions with " / ".
        const CTrList& n1 = *byType[TransceiverType::NVU][0];
        const CTrList& n2 = *byType[TransceiverType::NVU][1];
        check.Equal(n1.transceiverId, "NVU 00001a2b", "NVU label");
        check.Equal(n2.transceiverId, "NVU 00001a2b", "NVU label");
        check.Equal(n1.channelNo, 1, "NVU channels counted over the boards");
        check.Equal(n2.channelNo, 2, "NVU channels counted over the boards");
        check.Equal(n1.transducerSetting, "NVU 38 -H", "NVU blocks");
        check.Equal(n2.transducerSetting, "NVU 200 -H", "NVU blocks");
        check.Equal(n1.frequency, 38000.0, "NVU frequencies");
        check.Equal(n2.frequency, 200000.0, "NVU frequencies");
        check.Equal(n1.fpaDec, 4.0, "NVU channel values");
        check.Equal(n1.fpaFilterLength, 63, "NVU channel values");
        check.Equal(n1.slave, "NO", "NVU channel values");
        check.Equal(n1.beamType, 1, "NVU block values");
        check.Equal(n1.marketSegment, 1, "NVU block values");
        check.Equal(n1.ethernetAddress, "02-00-00-00-1A-2B", "NVU Ethernet " + n1.ethernetAddress);
        check.Equal(n1.hwVersion, "1.4.2 / 2.0.1", "NVU versions " + n1.hwVersion);
        check.Equal(n1.unitAddress, kNvuAddress, "NVU addresses");
        check.Equal(n1.localPcIp, "127.0.0.1", "NVU addresses");
        // The whole unit text is kept as the information, including the lines of boards other than
        // the entry's own.
        check(n1.information.find("Board 2: 200 kHz") != std::string::npos, "NVU text kept whole");
        check.Equal(n1.transducerChoices, std::vector<std::string>{"NONE", "T38 38 kHz"}, "NVU choices");
        check.Equal(n1.description, "NVU  38 kHz 02-00-00-00-1A-2B 1 NONE", "NVU description " + n1.description);

        // The id is the HXU's description, and both the Ethernet address and the version "1" are
        // words taken from it. The information is the HXUSIM text from the answer.
        const CTrList& h1 = *byType[TransceiverType::HXU][0];
        check.Equal(h1.transceiverId, "HXU-H 1 0010F3A1B2C3", "HXU id " + h1.transceiverId);
        check.Equal(h1.ethernetAddress, kHxuEthernet, "HXU words of its description");
        check.Equal(h1.hwVersion, "1", "HXU words of its description");
        check.Equal(h1.unitAddress, kHxuAddress, "HXU addresses");
        check.Equal(h1.localPcIp, "127.0.0.1", "HXU addresses");
        check.Equal(h1.information, "HXUSIM", "HXU text " + h1.information);
        check.Equal(h1.description, "HXU  38 kHz 0010F3A1B2C3 1 NONE", "HXU description " + h1.description);

        // Every adapter asks once, and hears the unit from its own address.
        rig.List().clear();
        // With two adapters, each adapter broadcasts once and each hears both NVU boards. That
        // gives four entries, two per adapter, each stamped with the address of the adapter that
        // heard it.
        CScopedVariable two(CNetworkAdapters::kOverrideVariable, "127.0.0.1/8;127.0.0.5/8");
        inst.Discovery().Discover(CUnitDiscovery::kDiscoveryPort, nvuRequest.data(),
                                  static_cast<int>(nvuRequest.size()));
        std::multiset<std::string> heardOn;
        for (const auto& e : rig.List())
            heardOn.insert(e->localPcIp);
        check.Equal(heardOn, std::multiset<std::string>{"127.0.0.1", "127.0.0.1", "127.0.0.5", "127.0.0.5"},
                    "entries heard on both adapters");
        return check.failures;
    });
}

// --- the address changes --------------------------------------------------

TEST(HxuAddressChange, TheUnitMovesAndAnswersFromItsNewAddress)
{
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcast route"))
            return 1;
        CHxuSimulator::Settings hs;
        hs.address = kHxuAddress;
        hs.ethernet = kHxuEthernet;
        hs.broadcastPort = CUnitDiscovery::kUnitPort;
        CHxuSimulator hxu(hs);
        if (!check(hxu.Start(), "unit started"))
            return 1;
        CInstallationRig rig(SounderModel::QY310);
        CTransceiverInstallation& inst = *rig.installation;
        // A wait of 3000 for the confirming answer. It is cut to 300 further down, where no answer
        // is meant to come.
        inst.Discovery().SetAnswerWait(3000);
        // Both channels of the unit installed, and a candidate of another
        // unit.
        rig.Install(HxuEntry(1, kHxuAddress, true));
        rig.Install(HxuEntry(2, kHxuAddress, true));
        for (int ch : {1, 2})
            rig.List().push_back(std::make_unique<CTrList>(HxuEntry(ch, kHxuAddress, true)));
        // A listed channel with the same Ethernet address but another unit address. It must keep
        // its address.
        rig.List().push_back(std::make_unique<CTrList>(HxuEntry(1, 0x7F000008, false)));
        CTrList& first = *rig.List()[0];

        // The operator says no: nothing is sent.
        SetMessageBoxPresenter([](HWND, const std::string&, const std::string&, UINT flags) {
            // Answers Cancel to the OK/Cancel question and OK to anything else, so only the
            // confirmation question is refused.
            return (flags & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
        });
        inst.ChangeUnitAddress(first, "127.0.0.9");
        SetMessageBoxPresenter(nullptr);
        check.Equal(first.unitAddress, kHxuAddress, "cancelled");
        check.Equal(hxu.GetAddressChanges(), 0u, "cancelled");
        // The octet 256 is out of range. The change is refused with a box before anything is asked
        // or sent.
        inst.ChangeUnitAddress(first, "127.0.0.256");
        check.Equal(CInstallationRig::Boxes().back(), "Invalid IP Address !", "an invalid address");

        // Clearing the record and the beeps means the next checks see only the change that
        // follows.
        ClearMessageBoxRecord();
        rig.beeps.clear();
        inst.ChangeUnitAddress(first, "127.0.0.9");
        const auto boxes = CInstallationRig::Boxes();
        // boxes is indexed only once the count has been checked, and each later check runs only if
        // the earlier one held.
        if (check.Equal(boxes.size(), 2u, "asked and confirmed: " + (boxes.empty() ? std::string() : boxes.back())) &&
            check.Equal(boxes[0], "Change the HXU IP address?",
                        "asked and confirmed: " + (boxes.empty() ? std::string() : boxes.back())))
            check.Equal(boxes[1], "HXU was  reprogrammed correctly!",
                        "asked and confirmed: " + (boxes.empty() ? std::string() : boxes.back()));
        check.Equal(rig.beeps, std::vector<std::pair<unsigned, unsigned>>{{1000, 100}}, "the short beep");
        check.Equal(hxu.Address(), 0x7F000009u, "the unit moved");
        check.Equal(hxu.GetAddressChanges(), 1u, "the unit moved");
        // The two listed channels at the unit's old address move with it. The entry at 0x7F000008
        // stays put even though it has the same Ethernet address.
        check.Equal(rig.List()[0]->unitAddress, 0x7F000009u, "both channels of the unit moved");
        check.Equal(rig.List()[1]->unitAddress, 0x7F000009u, "both channels of the unit moved");
        check.Equal(rig.List()[2]->unitAddress, 0x7F000008u, "the other unit stays");
        for (int ch : {1, 2})
            check.Equal(StoredAddress(inst, rig.List()[static_cast<std::size_t>(ch - 1)]->description), 0x7F000009u,
                        "installed channel written again");

        // The unit answers at its new address.
        CSocket probe;
        probe.Create(CSocket::Udp);
        const auto vr = CUnitDiscovery::HxuVersionRequest();
        probe.SendTo(vr.data(), vr.size(), SocketAddress(0x7F000009, CUnitDiscovery::kUnitPort));
        BYTE answer[2048];
        SocketAddress from;
        // Waits up to 20000 for one datagram. A result of zero or less counts as no answer.
        const int n = probe.ReceiveFrom(answer, sizeof answer, &from, 20000);
        if (check(n > 0, "a version answer from the new address") &&
            check.Equal(from.ip, 0x7F000009u, "a version answer from the new address"))
            check(CUnitDiscovery::ReadHxuVersionAnswer(answer, static_cast<std::size_t>(n)).has_value(),
                  "a version answer from the new address");

        // An address change for another Ethernet address: the unit keeps
        // still.
        ClearMessageBoxRecord();
        rig.beeps.clear();
        // No answer is expected next, so a short wait keeps the test quick.
        inst.Discovery().SetAnswerWait(300);
        CTrList stranger = HxuEntry(1, 0x7F000009, false);
        // The simulator has a different Ethernet address, so it ignores the request and the change
        // ends with "No response from HXU!" and the long beep.
        stranger.ethernetAddress = "0010F3000001";
        inst.ChangeUnitAddress(stranger, "127.0.0.10");
        check.Equal(CInstallationRig::Boxes().back(), "No response from HXU!", "no response");
        check.Equal(rig.beeps, std::vector<std::pair<unsigned, unsigned>>{{1000, 1000}}, "the long beep");
        check.Equal(stranger.unitAddress, 0x7F000009u, "nothing moved");
        check.Equal(hxu.Address(), 0x7F000009u, "nothing moved");
        // An Ethernet address that cannot be read sends nothing.
        stranger.ethernetAddress = "00-10-F3-00-00-01";
        inst.ChangeUnitAddress(stranger, "127.0.0.10");
        check.Equal(CInstallationRig::Boxes().back(), "Invalid HXU Ethernet address ????????????", "unreadable");
        return check.failures;
    });
}

// A unit that answers the address change otherwise than from its new
// address with a version answer.
TEST(HxuAddressChange, AnswersThatDoNotConfirm)
{
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcast route"))
            return 1;
        // Each row is a reply a fake unit sends back, with the address it is sent from. The first
        // row is a proper version answer from an address other than the new one. The second is a
        // 'W' text from the new address.
        const struct
        {
            std::uint32_t from;
            std::vector<std::uint8_t> answer;
            const char* text;
        } rows[] = {
            {0x7F000006, CHxuSimulator::EncodeVersion("HXU-H 1 0010F3A1B2C3", "HXUSIM", false, ""),
             "HXU was NOT programmed correctly!"},
            {0x7F000009, CHxuSimulator::EncodeText('W', "busy"), "Unrecognized response from HXU!"},
        };
        CInstallationRig rig(SounderModel::QY310);
        rig.installation->Discovery().SetAnswerWait(3000);
        for (const auto& row : rows) {
            CSocket unit;
            unit.Create(CSocket::Udp);
            // Address reuse lets the socket of each row bind the same broadcast port again. It
            // then hears the broadcast address-change request.
            unit.SetReuseAddress(true);
            if (!check(unit.Bind(SocketAddress(SocketAddress::kBroadcast, CUnitDiscovery::kUnitPort)), "unit bound"))
                return 1;
            std::thread answering([&] {
                BYTE request[64];
                SocketAddress asker;
                // 16 bytes is the size of an HXU address-change request: 4 code bytes, 6 Ethernet
                // bytes, 2 zero bytes and the 4-byte address. Any other datagram is not answered.
                if (unit.ReceiveFrom(request, sizeof request, &asker, 20000) != 16)
                    return;
                CSocket reply;
                reply.Create(CSocket::Udp);
                // Binding the reply socket to the row's address makes that address the source the
                // installation sees.
                reply.Bind(SocketAddress(row.from, 0));
                reply.SendTo(row.answer.data(), row.answer.size(), asker);
            });
            ClearMessageBoxRecord();
            rig.beeps.clear();
            CTrList entry = HxuEntry(1, kHxuAddress, false);
            rig.installation->ChangeUnitAddress(entry, "127.0.0.9");
            // Joined before the checks and before the loop moves on, so the thread never outlives
            // the socket and row it captures.
            answering.join();
            check.Equal(CInstallationRig::Boxes().back(), row.text, row.text);
            check.Equal(rig.beeps, std::vector<std::pair<unsigned, unsigned>>{{1000, 1000}}, "the long beep");
            // Neither reply confirms the change, so the entry keeps its old address and the long
            // beep sounds.
            check.Equal(entry.unitAddress, kHxuAddress, "the entry keeps its address");
        }
        return check.failures;
    });
}

TEST(UnitAddressChange, TheBootServerTakesTheAddressAndTheUnitIsReset)
{
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        CNvuSimulator::Settings ns;
        ns.address = kNvuAddress;
        ns.tftpPort = 0;
        CNvuSimulator nvu(ns);
        if (!check(nvu.Start(), "unit started"))
            return 1;
        CInstallationRig rig(SounderModel::QYNVU);
        CTransceiverInstallation& inst = *rig.installation;
        std::vector<std::pair<std::string, std::string>> given;
        // The boot-server role records each hardware address and IP it is given and accepts them
        // all.
        rig.roles.bootAddress = [&given](const std::string& hardware, const std::string& ip) {
            given.emplace_back(hardware, ip);
            return true;
        };
        // Only channel 1 is installed. The change is started from the uninstalled channel-2 entry,
        // yet both listed entries of the unit move.
        rig.Install(NvuEntry(1, kNvuAddress, true));
        rig.List().push_back(std::make_unique<CTrList>(NvuEntry(1, kNvuAddress, true)));
        rig.List().push_back(std::make_unique<CTrList>(NvuEntry(2, kNvuAddress, false)));
        inst.ChangeUnitAddress(*rig.List()[1], "127.0.0.7");

        check.Equal(CInstallationRig::Boxes(), std::vector<std::string>{"Change the unit IP address?"}, "asked once");
        // The boot server is given the colon, lower-case form from HardwareAddressText, not the
        // list's dashed text.
        check.Equal(given, std::vector<std::pair<std::string, std::string>>{{"02:00:00:00:1a:2b", "127.0.0.7"}},
                    "the boot address given by the hardware address");
        check.Equal(rig.List()[0]->unitAddress, 0x7F000007u, "every entry of the unit moved");
        check.Equal(rig.List()[1]->unitAddress, 0x7F000007u, "every entry of the unit moved");
        check.Equal(StoredAddress(inst, rig.List()[0]->description), 0x7F000007u, "the installed one written again");
        // The reset reaches the simulator at its old address asynchronously, so the count is
        // polled until it reaches one.
        check(zv::test::WaitUntil([&] { return nvu.GetRestarts() == 1; }), "the unit reset at its old address");
        return check.failures;
    });
}

// The whole road of a wide-band unit's new address: the installation gives
// it to the program's own BOOTP server and resets the unit, which boots
// from that server and is then found at the new address.
TEST(UnitAddressChange, TheUnitBootsFromTheProgramsBootServerAndIsFoundAtItsNewAddress)
{
    nettest::RunNamespaceTest([] {
        nettest::Checks check;
        if (!check(nettest::RouteBroadcastToLoopback(), "broadcast route"))
            return 1;
        CScopedVariable adapters(CNetworkAdapters::kOverrideVariable, "127.0.0.1/8");
        // mkdtemp replaces the trailing XXXXXX in place, which is why it is given the string's
        // writable buffer.
        std::string folder = (std::filesystem::temp_directory_path() / "zvboot.XXXXXX").string();
        if (!check(::mkdtemp(folder.data()) != nullptr, "boot folder"))
            return 1;
        // A 1500-byte boot file for the unit to fetch over TFTP from the boot folder.
        std::ofstream(folder + "/" + CBootp::kBootFileName, std::ios::binary) << std::string(1500, 'b');
        CBootp::Settings bs;
        bs.tableFolder = folder + "/";
        bs.bootFolder = folder + "/";
        CBootp server(bs);
        // No start failures means the server's BOOTP and TFTP sides both started on the ports the
        // message names.
        check(server.GetStartFailures().empty(), "the boot servers on ports 67 and 69");
        CNvuSimulator::Settings ns;
        ns.address = kNvuAddress;
        ns.tftpPort = 0;
        ns.discoveryPort = CUnitDiscovery::kDiscoveryPort;
        // After the reset the simulator boots again through BOOTP and takes the address it is
        // given.
        ns.bootAfterReset = true;
        CNvuSimulator nvu(ns);
        if (!check(nvu.Start(), "unit started"))
            return 1;

        CInstallationRig rig(SounderModel::QYNVU);
        CTransceiverInstallation& inst = *rig.installation;
        // The installation's boot-server role goes straight to the real server's table.
        rig.roles.bootAddress = [&server](const std::string& hardware, const std::string& ip) {
            return server.SetAddress(hardware, ip);
        };
        rig.List().push_back(std::make_unique<CTrList>(NvuEntry(1, kNvuAddress, false)));
        inst.ChangeUnitAddress(*rig.List()[0], "127.0.0.9");
        // Waiting on boots plus failed boots lets a failed boot end the wait too. The checks below
        // then tell the two apart.
        check(zv::test::WaitUntil([&] { return nvu.GetBoots() + nvu.GetFailedBoots() > 0; }), "the unit booted");
        check.Equal(nvu.GetBoots(), 1, "the unit at " + SocketAddress::IpText(nvu.GetAddress()));
        check.Equal(nvu.GetAddress(), 0x7F000009u, "the unit at " + SocketAddress::IpText(nvu.GetAddress()));

        rig.List().clear();
        // Its answer to the search tells the BOOTP table who answers from
        // where.
        std::vector<std::pair<std::string, std::uint32_t>> answered;
        // Called by discovery when a unit answers. The server's table is told which hardware
        // address answered from which IP.
        rig.roles.bootConfirmed = [&answered](const std::string& hardware, std::uint32_t ip) {
            answered.emplace_back(hardware, ip);
        };
        const Bytes request = CUnitDiscovery::NvuVersionRequest();
        inst.Discovery().Discover(CUnitDiscovery::kDiscoveryPort, request.data(), static_cast<int>(request.size()));
        check(!rig.List().empty(), "the unit found again");
        for (const auto& e : rig.List())
            check.Equal(e->unitAddress, 0x7F000009u, "found at " + SocketAddress::IpText(e->unitAddress));
        // Exactly one call is expected: the unit's hardware address with its new address.
        check(answered == std::vector<std::pair<std::string, std::uint32_t>>{{"02:00:00:00:1a:2b", 0x7F000009u}},
              "the BOOTP table told of the unit's answer from its new address");
        std::filesystem::remove_all(folder);
        return check.failures;
    });
}

TEST(UnitAddressChange, RefusedWhereNoBootServerCanGiveTheAddress)
{
    // This rig is given no bootAddress role, so the NVU's change is refused with a box naming the
    // BOOTP server, and nothing moves.
    CInstallationRig rig(SounderModel::QY310);
    CTransceiverInstallation& inst = *rig.installation;
    rig.Install(NvuEntry(1, kNvuAddress, true));
    CTrList entry = NvuEntry(1, kNvuAddress, true);
    inst.ChangeUnitAddress(entry, "127.0.0.7");
    const auto boxes = CInstallationRig::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("BOOTP server"), std::string::npos) << boxes[0];
    EXPECT_EQ(entry.unitAddress, kNvuAddress);

    // A server that keeps no such unit, an invalid address, an Ethernet
    // address that cannot be read: refused too, nothing moves.
    int asked = 0;
    // A server that refuses the address. It is asked once, and the box says it did not take the
    // new address.
    rig.roles.bootAddress = [&asked](const std::string&, const std::string&) {
        ++asked;
        return false;
    };
    ClearMessageBoxRecord();
    inst.ChangeUnitAddress(entry, "127.0.0.7");
    EXPECT_EQ(asked, 1);
    EXPECT_NE(CInstallationRig::Boxes().back().find("did not take the new address"), std::string::npos);
    // Three octets are an invalid address, and the change is refused before the server is asked.
    inst.ChangeUnitAddress(entry, "127.0.0");
    EXPECT_EQ(CInstallationRig::Boxes().back(), "Invalid IP Address !");
    // An Ethernet address of three pairs cannot be read, and again the server is not asked. That
    // is why asked stays 1 below.
    entry.ethernetAddress = "02-00-00";
    inst.ChangeUnitAddress(entry, "127.0.0.7");
    EXPECT_NE(CInstallationRig::Boxes().back().find("Invalid Ethernet address"), std::string::npos);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(entry.unitAddress, kNvuAddress);
    // The installed channel's stored address is unchanged after every refusal.
    EXPECT_EQ(StoredAddress(inst, entry.description), kNvuAddress);
}
