/*
 * Tests the reader of the transceiver list, a text made of CR LF lines with a comment part, a
 * DRUMAPPING block, transceiver blocks and transducer blocks. Most tests pass the text through
 * SetText; the first also writes it to a temporary folder and loads it from there. The tests then
 * ask the reader to map card codes and list a block's transducers, to count its channels and read
 * transducer constants, and to build candidate entries. BuildFromTrList uses all of these and
 * returns kBuilt, kUndocumentedHxu or kNotFound. Check() gathers the findings about unfit blocks,
 * and CTrListCheck turns them into one message.
 */
#include "transceivers/TrListFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A small transceiver list in the delivered form (CR LF lines). The HXU
// block "QY310 HXU V" is the prefix of the block "QY310 HXU V2" on purpose,
// as are the transducers RM120 and RM1200.
std::string Fixture()
{
    // The first line comes before ENDCOMMENTDATA, and the load test expects the stored text to
    // start at that marker. The trailing blank after each TRANSDUCER= name is needed: a later
    // table shows that a name running to the end of its line loses its last character.
    const char* lines[] = {
        "free comment, dropped",
        "ENDCOMMENTDATA",
        "DRUMAPPING",
        "017: DRU38 SINGLE  ",
        "ENDDRUMAPPING",
        "TRANSCEIVERDATA",
        "QY310 HXU V2",
        "BEAMTYPE=SINGLE",
        "CHANNEL1",
        "KHZ=200",
        "TRANSDUCER=WRONG ",
        "SAMPLEINTERVALDEFAULT=0.000025",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256",
        "ENDCHANNEL",
        "ENDHXUTRANSCEIVER",
        "QY310 HXU V",
        "BEAMTYPE=SPLIT",
        "MARKETSEGMENT=HYDROGRAPHY",
        "CHANNEL1",
        "KHZ=38",
        "TRANSDUCER=RM38 ",
        "TRANSDUCER=RM38S ",
        "TRANSDUCER=RM38D ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "BANDWIDTH=2425",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "CHANNEL3",
        "KHZ=120",
        "TRANSDUCER=RM120 ",
        "SAMPLEINTERVALDEFAULT=0.00001",
        "MINMEDMAXTXPOWER=50 250 500",
        "MINMEDMAXTXPULSELENGTH=0.000064 0.000128",
        "ENDCHANNEL",
        "ENDHXUTRANSCEIVER",
        "DRU38 SINGLE",
        "MARKETSEGMENT=FISHERY",
        "CHANNEL1",
        "KHZ=38",
        "DRUPOWERTRANSFILENAME=pt38.txt",
        "TRANSDUCER=RM38 ",
        "SAMPLEINTERVALDEFAULT=0.000025",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "ENDDRUTRANSCEIVER",
        "ENDTRANSCEIVERDATA",
        "TRANSDUCERDATA",
        "WRONG",
        "FREQUENCY=200000",
        "GAIN=27",
        "MAXTXPOWER=1000",
        "ENDTRANSDUCER",
        "RM1200",
        "FREQUENCY=1200000",
        "ENDTRANSDUCER",
        "RM120",
        "FREQUENCY=120000",
        "BEAMTYPE=SPLIT",
        "EQUIVALENT2WAYBEAMANGLE=-20.7",
        "GAIN=25.5 26 26.5 27 27.5",
        "MAXTXPOWER=500",
        "THREEDBBEAMWIDTHALONGSHIP=7.1",
        "THREEDBBEAMWIDTHATHWARTSHIP=7.2",
        "ANGLESENSITIVITYALONGSHIP=21.9",
        "ANGLESENSITIVITYATHWARTSHIP=22.1",
        "OFFSETALONGSHIP=0.05",
        "OFFSETATHWARTSHIP=-0.04",
        "ENDTRANSDUCER",
        "RM38",
        "FREQUENCY=38000",
        "GAIN=26",
        "MAXTXPOWER=2000",
        "SACORRECTION=-0.6 -0.6 -0.6 -0.6 -0.6",
        "TRANDUCERIMPEDANCE=75",
        "ENDTRANSDUCER",
        "RM38S",
        "FREQUENCY=38000",
        "GAIN=24",
        "MAXTXPOWER=1000",
        "ENDTRANSDUCER",
        "RM38D",
        "FREQUENCY=38000",
        "GAIN=23",
        "MAXTXPOWER=4000",
        "ENDTRANSDUCER",
        "ENDTRANSDUCERDATA",
    };
    std::string text;
    // Each line gets CR LF, the line end the reader is tested with.
    for (const char* l : lines)
        text += std::string(l) + "\r\n";
    return text;
}

// Each test gets its own reader over the fixture. No file on disk is involved.
CTrListFile Loaded()
{
    CTrListFile f;
    f.SetText(Fixture());
    return f;
}

}  // namespace

TEST(TrListFile, LoadsFromFolderPathAndDropsComment)
{
    // The process id keeps the folder apart from the folders of other test runs.
    const auto dir = std::filesystem::temp_directory_path() / ("trlist-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Binary mode keeps the CR LF line ends as written, so the loader reads the list in its
    // delivered form.
    std::ofstream(dir / "TrList.ini", std::ios::binary) << Fixture();
    CTrListFile f;
    // The argument is a folder path ending in a slash; the loader finds TrList.ini inside it.
    ASSERT_TRUE(f.LoadTrListText(dir.string() + "/"));
    // rfind from position 0 is a prefix test: the loaded text must begin with ENDCOMMENTDATA, so
    // the free comment line before it is gone.
    EXPECT_EQ(f.GetText().rfind("ENDCOMMENTDATA", 0), 0u);
    // A failed load from a folder without the file also makes IsLoaded false, even though the
    // reader still held the text of the earlier load.
    EXPECT_FALSE(f.LoadTrListText((dir / "missing").string() + "/"));
    EXPECT_FALSE(f.IsLoaded());
    std::filesystem::remove_all(dir);

    CTrListFile noMarker;
    // Text without ENDCOMMENTDATA does not count as loaded, and mapping lookups then fail even
    // though a DRUMAPPING block is present.
    noMarker.SetText("DRUMAPPING\r\n017: X  \r\nENDDRUMAPPING\r\n");
    EXPECT_FALSE(noMarker.IsLoaded());
    std::string code = "017";
    EXPECT_FALSE(noMarker.ReadMapping(code));
}

TEST(TrListFile, MapsCardCodes)
{
    const CTrListFile f = Loaded();
    std::string code = "017";
    // On success the code is replaced in place by the text after the colon of its mapping line,
    // with the trailing blanks dropped.
    ASSERT_TRUE(f.ReadMapping(code));
    EXPECT_EQ(code, "DRU38 SINGLE");
    // Only the exact three-digit code matches. Another code fails, and so do a shorter one, a
    // longer one and the empty string. Each failed lookup leaves its argument as it was.
    for (const char* bad : {"018", "17", "0170", ""}) {
        std::string c = bad;
        EXPECT_FALSE(f.ReadMapping(c)) << bad;
        EXPECT_EQ(c, bad);
    }
}

TEST(TrListFile, HeaderThatPrefixesAnotherFindsItsOwnBlock)
{
    const CTrListFile f = Loaded();
    std::vector<std::string> names;
    // The block whose header extends this one comes first in the fixture. A prefix match would
    // land on it and return WRONG, so the whole header line must match. Index 0 selects CHANNEL1.
    ASSERT_TRUE(f.ReadTransceiverData("QY310 HXU V", 0, names, TransceiverType::HXU));
    EXPECT_EQ(names, (std::vector<std::string>{"RM38", "RM38S", "RM38D"}));
    names.clear();
    ASSERT_TRUE(f.ReadTransceiverData("QY310 HXU V2", 0, names, TransceiverType::HXU));
    EXPECT_EQ(names, std::vector<std::string>{"WRONG"});

    // RM1200 comes before RM120 in TRANSDUCERDATA, which sets the same prefix trap for transducer
    // names.
    CTrList rm120;
    ASSERT_TRUE(f.ReadTransducerData("RM120", rm120));
    EXPECT_EQ(rm120.frequency, 120000.0);
}

TEST(TrListFile, ChannelsAreCountedByTheWordsPresent)
{
    const CTrListFile f = Loaded();
    // The block has CHANNEL1 and CHANNEL3, so the count is 2. Channels are counted by the CHANNELn
    // words present, not by the highest number.
    EXPECT_EQ(f.ChannelCount("QY310 HXU V", TransceiverType::HXU), 2);
    std::vector<std::string> names;
    // Index 1 asks for CHANNEL2, which this block does not have.
    EXPECT_FALSE(f.ReadTransceiverData("QY310 HXU V", 1, names, TransceiverType::HXU));
    // For HXU and DRU the count bounds the index; CHANNEL3 is the third word.
    EXPECT_FALSE(f.ReadTransceiverData("QY310 HXU V", 2, names, TransceiverType::HXU));
    // The failed reads add no names.
    EXPECT_TRUE(names.empty());
    // A header with no block fails the same way as a missing channel.
    EXPECT_FALSE(f.ReadTransceiverData("NO SUCH BLOCK", 0, names, TransceiverType::HXU));
}

TEST(TrListFile, ReadsTransducerConstants)
{
    const CTrListFile f = Loaded();
    CTrList e;
    std::string sa;
    // The optional third argument receives the SACORRECTION text. RM120 has no such line, and the
    // expected result is then five zeros written as 0.0.
    ASSERT_TRUE(f.ReadTransducerData("RM120", e, &sa));
    // BEAMTYPE=SPLIT reads as 1. GAIN is kept as its text, not parsed into numbers.
    EXPECT_EQ(e.beamType, 1);
    EXPECT_DOUBLE_EQ(e.twoWayBeamAngle, -20.7);
    EXPECT_EQ(e.gain, "25.5 26 26.5 27 27.5");
    EXPECT_EQ(sa, "0.0 0.0 0.0 0.0 0.0");
    EXPECT_DOUBLE_EQ(e.txPower, 500.0);
    EXPECT_DOUBLE_EQ(e.beamWidthAthwartship, 7.2);
    EXPECT_DOUBLE_EQ(e.angleSensitivityAlongship, 21.9);
    EXPECT_DOUBLE_EQ(e.offsetAthwartship, -0.04);
    // With no impedance line in its block, the impedance stays 0.
    EXPECT_DOUBLE_EQ(e.transducerImpedance, 0.0);

    CTrList rm38;
    // The same string is reused; the second read overwrites it with RM38's own correction line.
    ASSERT_TRUE(f.ReadTransducerData("RM38", rm38, &sa));
    EXPECT_EQ(sa, "-0.6 -0.6 -0.6 -0.6 -0.6");
    EXPECT_DOUBLE_EQ(rm38.transducerImpedance, 75.0);
    // RM12 is a prefix of RM120 and RM1200 but has no block of its own, so the read fails.
    EXPECT_FALSE(f.ReadTransducerData("RM12", rm38));
}

TEST(TrListFile, BuildsOneCandidatePerChannelOfAnHxu)
{
    const CTrListFile f = Loaded();
    std::vector<std::unique_ptr<CTrList>> entries;
    // The transceiver text carries a version word and an Ethernet address after its type words.
    // The expected entry keeps the version word as hwVersion, the last word as ethernetAddress and
    // the whole text as transceiverId. The block chosen is the one with CHANNEL1 at 38 kHz and
    // CHANNEL3 at 120 kHz.
    ASSERT_EQ(f.BuildFromTrList("QY310 HXU V1.02 009072001234", 0x7F000002u, "rev 1.02", "127.0.0.1", {}, entries),
              CTrListFile::kBuilt);
    // There is one entry per CHANNELn block, in file order: CHANNEL1, then CHANNEL3.
    ASSERT_EQ(entries.size(), 2u);
    const CTrList& a = *entries[0];
    EXPECT_EQ(a.channelNo, 1);
    // KHZ=38 becomes 38000 Hz.
    EXPECT_EQ(a.frequency, 38000.0);
    EXPECT_EQ(a.beamType, 1);
    // MARKETSEGMENT=HYDROGRAPHY reads as 1.
    EXPECT_EQ(a.marketSegment, 1);
    // The choices list NONE first and then the channel's TRANSDUCER= names in file order. NONE is
    // the first selection.
    EXPECT_EQ(a.transducerChoices, (std::vector<std::string>{"NONE", "RM38", "RM38S", "RM38D"}));
    EXPECT_EQ(a.transducerName, "NONE");
    EXPECT_EQ(a.ethernetAddress, "009072001234");
    EXPECT_EQ(a.hwVersion, "V1.02");
    EXPECT_EQ(a.transceiverId, "QY310 HXU V1.02 009072001234");
    EXPECT_EQ(a.minMedMaxTxPower, "100 500 1000");
    EXPECT_EQ(a.sampleInterval, "0.000025 0.00005 0.0001 0.0002 0.0004");
    EXPECT_EQ(a.bandwidth, 2425.0);
    EXPECT_EQ(a.localPcIp, "127.0.0.1");
    EXPECT_EQ(a.information, "rev 1.02");
    // A built entry starts out not installed.
    EXPECT_EQ(a.installed, 0);
    // The description joins the type, the frequency in kHz right-aligned in three places, the
    // address, the channel number and the transducer. 38000 Hz gives " 38", hence the two blanks
    // after HXU.
    EXPECT_EQ(a.description, "HXU  38 kHz 009072001234 1 NONE");
    EXPECT_EQ(entries[1]->channelNo, 3);
    EXPECT_EQ(entries[1]->frequency, 120000.0);

    entries.clear();
    // Text that has HXU among its words but no matching block gives kUndocumentedHxu. Text of
    // another form gives kNotFound. Neither case adds an entry.
    EXPECT_EQ(f.BuildFromTrList("QY999 HXU V1 0090", 0, "", "", {}, entries), CTrListFile::kUndocumentedHxu);
    EXPECT_EQ(f.BuildFromTrList("NVU 1234", 0, "", "", {}, entries), CTrListFile::kNotFound);
    EXPECT_TRUE(entries.empty());
}

TEST(TrListFile, BuildsDruFromItsMappedCode)
{
    const CTrListFile f = Loaded();
    std::vector<std::unique_ptr<CTrList>> entries;
    // A three-digit code is first mapped through DRUMAPPING, so transceiverId is the mapped header
    // and not the code. The three numbers given appear in the description as A300-D5-I10, the
    // first of them in hexadecimal.
    ASSERT_EQ(f.BuildFromTrList("017", 0, "", "", {0x300, 5, 10}, entries), CTrListFile::kBuilt);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->transceiverId, "DRU38 SINGLE");
    // DRUPOWERTRANSFILENAME= goes into powerTranslationFile as written.
    EXPECT_EQ(entries[0]->powerTranslationFile, "pt38.txt");
    EXPECT_EQ(entries[0]->description, "DRU  38 kHz A300-D5-I10 1 NONE");
    // An unmapped code finds no block and gives kNotFound.
    EXPECT_EQ(f.BuildFromTrList("099", 0, "", "", {}, entries), CTrListFile::kNotFound);
}

TEST(TrListFile, FilterLengthsThatAreNoneOrDoNotFitLeaveTheirDefault)
{
    // Each row builds a one-channel block whose FPAFILTERLENGTH= is too large for an int,
    // infinite, not a number, or a plain value. Only the plain value is taken; the others leave
    // fpaFilterLength at 0.
    const struct
    {
        const char* legend;
        const char* filterLength;
        int expectedFilterLength;
    } rows[] = {
        {"filter length beyond an int", "1e10", 0},
        {"infinite filter length", "inf", 0},
        {"filter length not a number", "-nan", 0},
        {"plain values", "63", 63},
    };
    for (const auto& row : rows) {
        CTrListFile f;
        // The header has neither an HXU nor a DRU word, and the block ends with ENDNVUTRANSCEIVER.
        // The builder still finds it by its whole header.
        f.SetText(std::string("ENDCOMMENTDATA\r\nTRANSCEIVERDATA\r\nUNIT QY42\r\nCHANNEL1\r\nKHZ=38") +
                  "\r\nSAMPLEINTERVALDEFAULT=0.000025\r\nMINMEDMAXTXPOWER=100 500 1000"
                  "\r\nMINMEDMAXTXPULSELENGTH=0.000256\r\nFPAFILTERLENGTH=" +
                  row.filterLength + "\r\nENDCHANNEL\r\nENDNVUTRANSCEIVER\r\nENDTRANSCEIVERDATA\r\n");
        std::vector<std::unique_ptr<CTrList>> entries;
        ASSERT_EQ(f.BuildFromTrList("UNIT QY42", 0, "", "", {}, entries), CTrListFile::kBuilt) << row.legend;
        ASSERT_EQ(entries.size(), 1u) << row.legend;
        EXPECT_EQ(entries[0]->frequency, 38000.0) << row.legend;
        EXPECT_EQ(entries[0]->fpaFilterLength, row.expectedFilterLength) << row.legend;
        // Even the filter lengths that cannot be used produce no finding.
        EXPECT_FALSE(f.Check().HasFindings()) << row.legend;
    }
}

namespace {

// A complete list of one two-channel unit: what each row of the table
// below spoils.
std::string CheckedList()
{
    // T38 has one gain and T38B five, so both forms of GAIN= must pass. CHANNEL2 has a single
    // sample interval and a single pulse length, which shows that one number is enough.
    const char* lines[] = {
        "ENDCOMMENTDATA",
        "TRANSCEIVERDATA",
        "T HXU V",
        "CHANNEL1",
        "KHZ=38",
        "TRANSDUCER=T38 ",
        "TRANSDUCER=T38B ",
        "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004",
        "MINMEDMAXTXPOWER=100 500 1000",
        "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
        "ENDCHANNEL",
        "CHANNEL2",
        "KHZ=200",
        "TRANSDUCER=T200 ",
        "SAMPLEINTERVALDEFAULT=0.00001",
        "MINMEDMAXTXPOWER=50 250 500",
        "MINMEDMAXTXPULSELENGTH=0.000064",
        "ENDCHANNEL",
        "ENDHXUTRANSCEIVER",
        "ENDTRANSCEIVERDATA",
        "TRANSDUCERDATA",
        "T38",
        "FREQUENCY=38000",
        "GAIN=26",
        "MAXTXPOWER=2000",
        "ENDTRANSDUCER",
        "T38B",
        "FREQUENCY=38000",
        "GAIN=24 24.5 25 25.5 26",
        "MAXTXPOWER=1500",
        "ENDTRANSDUCER",
        "T200",
        "FREQUENCY=200000",
        "GAIN=27",
        "MAXTXPOWER=1000",
        "ENDTRANSDUCER",
        "ENDTRANSDUCERDATA",
    };
    std::string text;
    for (const char* l : lines)
        text += std::string(l) + "\r\n";
    return text;
}

}  // namespace

// Bad lists: what is missing or implausible is named by block and key, and
// the channel is not offered as a candidate, the transducer not as a
// choice, by the builder and by the dialog's reader alike.
TEST(TrListFile, UnfitChannelsAndTransducersAreNamedAndNotOffered)
{
    // Every channel finding begins with one of these prefixes: the quoted header, then the
    // CHANNELn word.
    const std::string ch1 = "transceiver \"T HXU V\", CHANNEL1: ";
    const std::string ch2 = "transceiver \"T HXU V\", CHANNEL2: ";
    // In the rows, an unfit channel loses its entry, yet the dialog still lists its transducers.
    // An unfit transducer leaves both channels built but drops out of the choices. The bounds
    // exclude their ends: 0 and 0.1 s fail, and so does 60000 W above 50000. Hexadecimal, nan and
    // a negative value fail with the same range message.
    const struct
    {
        const char* legend;
        const char* spoiled;  // the first occurrence of this line ...
        const char* by;       // ... becomes this one (empty: goes)
        std::vector<int> channels;
        std::vector<std::string> choices;  // of channel 1
        // These are the exact messages, in the order Check() returns them.
        std::vector<std::string> findings;
    } rows[] = {
        {"a complete list", "", "", {1, 2}, {"T38", "T38B"}, {}},
        {"a channel block without MINMEDMAXTXPOWER=",
         "MINMEDMAXTXPOWER=100 500 1000",
         "",
         {2},
         {"T38", "T38B"},
         {ch1 + "MINMEDMAXTXPOWER= is missing"}},
        {"a channel block without KHZ=", "KHZ=38", "", {2}, {"T38", "T38B"}, {ch1 + "KHZ= is missing"}},
        {"a channel block without sample intervals and pulse lengths",
         "SAMPLEINTERVALDEFAULT=0.000025 0.00005 0.0001 0.0002 0.0004\r\n"
         "MINMEDMAXTXPOWER=100 500 1000\r\nMINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.002048 0.004096",
         "MINMEDMAXTXPOWER=100 500 1000",
         {2},
         {"T38", "T38B"},
         {ch1 + "SAMPLEINTERVALDEFAULT= is missing", ch1 + "MINMEDMAXTXPULSELENGTH= is missing"}},
        {"a sample interval of 0.1, milliseconds written where the list has seconds",
         "SAMPLEINTERVALDEFAULT=0.00001",
         "SAMPLEINTERVALDEFAULT=0.1",
         {1},
         {"T38", "T38B"},
         {ch2 + "SAMPLEINTERVALDEFAULT=0.1: each number must lie above 0 and below 0.1 s"}},
        {"a pulse length over 0.1 s in the fourth place",
         "0.001024 0.002048 0.004096",
         "0.001024 0.2 0.004096",
         {2},
         {"T38", "T38B"},
         {ch1 +
          "MINMEDMAXTXPULSELENGTH=0.000256 0.000512 0.001024 0.2 0.004096: each number must lie above 0 and below "
          "0.1 s"}},
        {"a zero power",
         "MINMEDMAXTXPOWER=50 250 500",
         "MINMEDMAXTXPOWER=0 250 500",
         {1},
         {"T38", "T38B"},
         {ch2 + "MINMEDMAXTXPOWER=0 250 500: each number must lie above 0 and below 50000 W"}},
        {"a power beyond the bound",
         "MINMEDMAXTXPOWER=50 250 500",
         "MINMEDMAXTXPOWER=50 250 60000",
         {1},
         {"T38", "T38B"},
         {ch2 + "MINMEDMAXTXPOWER=50 250 60000: each number must lie above 0 and below 50000 W"}},
        {"a power in hexadecimal, which the installation's readers take apart differently",
         "MINMEDMAXTXPOWER=50 250 500",
         "MINMEDMAXTXPOWER=0x32 250 500",
         {1},
         {"T38", "T38B"},
         {ch2 + "MINMEDMAXTXPOWER=0x32 250 500: each number must lie above 0 and below 50000 W"}},
        {"a power left empty",
         "MINMEDMAXTXPOWER=50 250 500",
         "MINMEDMAXTXPOWER=  ",
         {1},
         {"T38", "T38B"},
         {ch2 + "MINMEDMAXTXPOWER= has no value"}},
        {"a negative frequency",
         "KHZ=200",
         "KHZ=-200",
         {1},
         {"T38", "T38B"},
         {ch2 + "KHZ=-200: each number must lie above 0 and below 2000 kHz"}},
        {"a frequency that is no number",
         "KHZ=200",
         "KHZ=nan",
         {1},
         {"T38", "T38B"},
         {ch2 + "KHZ=nan: each number must lie above 0 and below 2000 kHz"}},
        {"a transducer block without MAXTXPOWER=",
         "MAXTXPOWER=1500",
         "",
         {1, 2},
         {"T38"},
         {"transducer \"T38B\": MAXTXPOWER= is missing"}},
        {"a transducer block without GAIN= and FREQUENCY=",
         "FREQUENCY=38000\r\nGAIN=26",
         "",
         {1, 2},
         {"T38B"},
         {"transducer \"T38\": FREQUENCY= is missing", "transducer \"T38\": GAIN= is missing"}},
        {"a transducer without a block",
         "TRANSDUCER=T38B ",
         "TRANSDUCER=T38X ",
         {1, 2},
         {"T38"},
         {"transducer \"T38X\": its block is missing from TRANSDUCERDATA"}},
        {"a transducer name that runs to the end of its line, without the blank after it",
         "TRANSDUCER=T38 ",
         "TRANSDUCER=T38",
         {1, 2},
         {"T38B"},
         {"TRANSDUCER=T38: the name runs to the end of its line, but a blank must follow it; read without one, the "
          "name is \"T3\", which has no block in TRANSDUCERDATA"}},
        {"a transducer of zero gain in the third place",
         "GAIN=24 24.5 25 25.5 26",
         "GAIN=24 24.5 0 25.5 26",
         {1, 2},
         {"T38"},
         {"transducer \"T38B\": GAIN=24 24.5 0 25.5 26: each number must lie above 0 and below 60 dB"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        std::string text = CheckedList();
        // An empty spoiled text leaves the list whole. Otherwise the first occurrence of the line,
        // with its CR LF, is replaced, or removed when by is empty. Matching up to CR LF means a
        // part such as the last three pulse lengths is found only at a line end.
        if (*row.spoiled) {
            const std::string line = std::string(row.spoiled) + "\r\n";
            const std::size_t at = text.find(line);
            // This stops a row whose spoiled text no longer appears in the list from passing
            // without testing anything.
            ASSERT_NE(at, std::string::npos);
            text.replace(at, line.size(), *row.by ? std::string(row.by) + "\r\n" : std::string());
        }
        CTrListFile f;
        f.SetText(text);
        std::vector<std::unique_ptr<CTrList>> entries;
        // Every spoiled list still builds, because each row keeps at least one channel.
        ASSERT_EQ(f.BuildFromTrList("T HXU V1 0A1B2C3D4E5F", 0, "", "", {}, entries), CTrListFile::kBuilt);
        std::vector<int> channels;
        for (const auto& e : entries) {
            channels.push_back(e->channelNo);
            // No candidate may carry a zero or negative frequency, whatever was spoiled.
            EXPECT_GT(e->frequency, 0.0);
        }
        EXPECT_EQ(channels, row.channels);
        // Channel 1's choices are checked only when channel 1 survived. The builder's list is the
        // reader's list with NONE in front.
        if (!entries.empty() && entries[0]->channelNo == 1) {
            std::vector<std::string> choices{"NONE"};
            choices.insert(choices.end(), row.choices.begin(), row.choices.end());
            EXPECT_EQ(entries[0]->transducerChoices, choices) << "the builder's choices";
        }
        std::vector<std::string> read;
        // The dialog's reader succeeds even on a block whose channel 1 was rejected, so its
        // transducers can still be listed.
        EXPECT_TRUE(f.ReadTransceiverData("T HXU V", 0, read, TransceiverType::HXU));
        EXPECT_EQ(read, row.choices) << "the dialog's choices";
        // Names absent from the spoiled text are skipped. For the others, ReadTransducerData must
        // succeed exactly when the dialog offers the name.
        for (const std::string name : {"T38", "T38B", "T38X"}) {
            if (text.find("TRANSDUCER=" + name + " ") == std::string::npos)
                continue;
            CTrList e;
            e.frequency = 1.0;
            const bool offered = std::find(read.begin(), read.end(), name) != read.end();
            EXPECT_EQ(f.ReadTransducerData(name, e), offered) << name;
            if (!offered) {
                EXPECT_EQ(e.frequency, 1.0) << name << " leaves the entry as it was";
            }
        }
        // Each finding once, however often the block was read.
        EXPECT_EQ(f.Check().Findings(), row.findings);
    }
}

// The one box of an installation's findings names the file first and
// lists at most twenty findings.
TEST(TrListFile, TheMessageNamesTheFileAndListsTheFindings)
{
    CTrListCheck check;
    // The same finding added twice is listed once.
    check.TransducerMissing("T1");
    check.TransducerMissing("T1");
    EXPECT_EQ(check.Message("/opt/lists/TrList.ini"),
              "Errors in the transceiver list file\n\"/opt/lists/TrList.ini\"\n\n"
              "These channels and transducers are not offered for installation:\n\n"
              "transducer \"T1\": its block is missing from TRANSDUCERDATA");
    // With T1 to T25 there are 25 findings. The message lists the first twenty and ends with a
    // line that counts the other five.
    for (int i = 2; i <= 25; ++i)
        check.TransducerMissing("T" + std::to_string(i));
    const std::string many = check.Message("TrList.ini");
    EXPECT_NE(many.find("\"T20\""), std::string::npos);
    EXPECT_EQ(many.find("\"T21\""), std::string::npos);
    EXPECT_EQ(many.substr(many.rfind('\n') + 1), "... and 5 more");
    // Clear removes all findings.
    check.Clear();
    EXPECT_FALSE(check.HasFindings());
}

TEST(TrList, DescriptionsAndChoiceLists)
{
    CTrList e;
    e.frequency = 120000;
    e.ethernetAddress = "009072001234";
    e.channelNo = 1;
    e.transducerName = "RM120";
    // With no given text, the description is built from the fields. 120000 Hz fills the three-wide
    // frequency slot as "120".
    e.FormatDescription(nullptr, TransceiverType::HXU);
    EXPECT_EQ(e.description, "HXU 120 kHz 009072001234 1 RM120");
    // A type value outside the enumeration still gives the HXU form.
    e.FormatDescription(nullptr, static_cast<TransceiverType>(9));
    EXPECT_EQ(e.description, "HXU 120 kHz 009072001234 1 RM120");
    const std::string given = "given";
    // A given text replaces the built description as a whole, whatever the type.
    e.FormatDescription(&given, TransceiverType::GEO);
    EXPECT_EQ(e.description, "given");

    const std::vector<std::string> two{"NONE", "A"}, none;
    // A null list leaves the choices as they were; an empty list clears them.
    e.SetStringList(&two);
    e.SetStringList(nullptr);
    EXPECT_EQ(e.transducerChoices, two);
    e.SetStringList(&none);
    EXPECT_TRUE(e.transducerChoices.empty());
    // A null information text gives an empty string.
    e.SetInformation(nullptr);
    EXPECT_EQ(e.information, "");
}

TEST(TrListFile, AnEntrysBlockKeyFollowsHowItsTypeIsKnown)
{
    struct Row
    {
        const char* legend;
        TransceiverType type;
        const char* key;
    };
    // The key depends on the type. For an HXU the transceiver text is cut after the first
    // character of its version word, so "HXU 38-7 1.20 009072001234" gives "HXU 38-7 1". A DRU
    // takes its whole mapped text and a discovered unit takes transducerSetting. An unknown type
    // takes transceiverId as it stands.
    const Row rows[] = {
        {"a unit's own description: its header", TransceiverType::HXU, "HXU 38-7 1"},
        {"the card: its mapped text", TransceiverType::DRU, "HXU 38-7 1.20 009072001234"},
        {"a discovered unit: the header discovery made", TransceiverType::QY42, "QY42 Serial 17"},
        {"a type no row has: its transceiver text", static_cast<TransceiverType>(9), "HXU 38-7 1.20 009072001234"},
    };
    for (const Row& r : rows) {
        CTrList e;
        e.type = r.type;
        e.transceiverId = "HXU 38-7 1.20 009072001234";
        e.transducerSetting = "QY42 Serial 17";
        EXPECT_EQ(CTrListFile::BlockKey(e), r.key) << r.legend;
    }
}
