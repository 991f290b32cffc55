// Replay's file walker over files from the independent generator: every ping
// comes out whole and in order, positions run to 200, and damaged files play
// whatever is left intact.
#include "recording/ReplayReader.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "recording/DatagramWriter.h"
#include "sim/recgen/RecordingGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace zv::recording;
using namespace zv::recgen;
namespace fs = std::filesystem;

namespace {

// Records everything the reader hands to its sink, in call order, so a test can compare it item by
// item with what the generator wrote. Samples go into two parallel vectors, one for channel
// numbers and one for power. In a two-channel file, the sample for ping p on channel c therefore
// sits at index p * 2 + c.
struct Recorder : IReplaySink
{
    // Only the header time is kept. Tests compare it with PingTime of the same ping index.
    void OnPingStart(const SSampleView& s) override { starts.push_back(s.header.time); }
    // Channel and power are pushed together, so `channels` and `power` always have the same
    // length.
    void OnSample(const SSampleView& s) override
    {
        channels.push_back(s.header.channel);
        power.push_back(s.PowerSamples());
    }
    void OnSentence(const std::string& t, FileTime) override { sentences.push_back(t); }
    void OnAnnotation(const std::string& t, FileTime) override { annotations.push_back(t); }
    // Kind and text are joined as "kind:text", so one string comparison checks both.
    void OnProfile(std::uint32_t kind, const std::string& t, FileTime) override
    {
        profiles.push_back(std::to_string(kind) + ":" + t);
    }
    // Only counted. A generated file is expected to produce none.
    void OnUnknownDatagram(std::uint32_t) override { ++unknown; }

    std::vector<FileTime> starts;
    std::vector<std::uint16_t> channels;
    std::vector<std::vector<std::int16_t>> power;
    std::vector<std::string> sentences, annotations, profiles;
    int unknown = 0;
};

// Each test gets a fresh temporary folder holding a generated recording of 40 pings on two
// channels. The fixture keeps the file's bytes in memory, so tests can damage copies of them. The
// destructor removes the whole folder, including any files the test wrote.
struct ReplayReaderTest : ::testing::Test
{
    ReplayReaderTest()
    {
        // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char tmpl[] = "/tmp/zvreplayXXXXXX";
        dir = mkdtemp(tmpl);
        std::string error;
        // 40 pings, two channels, 300 samples each, and an annotation every tenth ping. That gives
        // annotations on pings 0, 10, 20 and 30, the 4 the first test expects.
        for (const char* s : {"pings=40", "channels=38,120", "samples=300", "annotate-every=10"})
            EXPECT_TRUE(ApplySetting(scene, s, &error)) << error;
        gen = std::make_unique<CRecordingGenerator>(scene);
        file = dir / "scene.raw";
        EXPECT_TRUE(gen->Write(file.string(), nullptr, &error)) << error;
        // The pristine bytes are the source for Offsets() and for every damaged copy.
        bytes = Read(file);
    }
    ~ReplayReaderTest() override { fs::remove_all(dir); }

    // Reads a whole file. A path that cannot be opened yields an empty vector, because the stream
    // fails at once.
    static std::vector<std::uint8_t> Read(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // Writes bytes under the test folder and returns the path, so row tables can build their files
    // inline.
    fs::path Write(const std::string& name, const std::vector<std::uint8_t>& b)
    {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return p;
    }
    // Offsets of every datagram of the generated file.
    std::vector<std::size_t> Offsets() const
    {
        // Walks the fixture's bytes with the datagram reader, not the replay reader. The offsets
        // are where datagrams really start, which lets tests aim damage at a chosen datagram.
        std::vector<std::size_t> o;
        CDatagramReader r(bytes.data(), bytes.size());
        SDatagramView v;
        while (r.Next(v))
            o.push_back(v.offset);
        return o;
    }
    // Reads pings until the reader reports its end and counts only the reads that saw a sample.
    // The optional vector collects the bar position after each read. The 100000 cap stops a reader
    // that never reaches its end, so such a reader fails the count instead of hanging the test.
    static int PlayAll(CReplayReader& reader, Recorder& rec, std::vector<int>* positions = nullptr)
    {
        int pings = 0;
        while (!reader.AtEnd()) {
            const auto r = reader.ReadPing(rec);
            if (positions)
                positions->push_back(r.position);
            // sawSample is a bool, so this adds 0 or 1.
            pings += r.sawSample;
            if (pings > 100000)
                break;
        }
        return pings;
    }

    fs::path dir, file;
    SRecGenScene scene;
    std::unique_ptr<CRecordingGenerator> gen;
    std::vector<std::uint8_t> bytes;
};

}  // namespace

TEST_F(ReplayReaderTest, PlaysEveryPingOfAGeneratedFile)
{
    CReplayReader reader;
    std::string error;
    // Open reads the configuration only. The channel list is available right away, but the ping
    // count and the start and end times need BuildPositionTable first.
    ASSERT_TRUE(reader.Open(file.string(), &error)) << error;
    ASSERT_EQ(reader.Configuration().channels.size(), 2u);
    EXPECT_FLOAT_EQ(reader.Configuration().channels[1].frequency, 120000.0f);
    reader.BuildPositionTable();
    EXPECT_EQ(reader.PingsInFile(), 40);
    EXPECT_EQ(reader.StartTime(), PingTime(gen->Scene(), 0));
    EXPECT_EQ(reader.EndTime(), PingTime(gen->Scene(), 39));

    Recorder rec;
    std::vector<int> positions;
    // 40 reads with samples, giving 40 ping starts and 80 samples (40 pings times two channels).
    EXPECT_EQ(PlayAll(reader, rec, &positions), 40);
    ASSERT_EQ(rec.starts.size(), 40u);
    ASSERT_EQ(rec.power.size(), 80u);
    std::vector<std::int16_t> power, angle;
    for (int ping = 0; ping < 40; ++ping) {
        EXPECT_EQ(rec.starts[std::size_t(ping)], PingTime(gen->Scene(), ping));
        for (std::size_t ch = 0; ch < 2; ++ch) {
            gen->PingSamples(ping, ch, power, angle);
            // Samples come in channel order within each ping, and the recorded channel numbers
            // start at 1.
            EXPECT_EQ(rec.power[std::size_t(ping) * 2 + ch], power);
            EXPECT_EQ(rec.channels[std::size_t(ping) * 2 + ch], ch + 1);
        }
    }
    // 3 sentences per ping over 40 pings is 120. Index 3 is therefore the first sentence of ping
    // 1.
    EXPECT_EQ(rec.sentences.size(), 120u);
    EXPECT_EQ(rec.sentences[3], gen->PingSentences(1)[0]);
    EXPECT_EQ(rec.annotations.size(), 4u);
    EXPECT_EQ(rec.profiles, std::vector<std::string>{"0:" + ProfileText(gen->Scene())});
    EXPECT_EQ(rec.unknown, 0);
    // Positions never go backwards, the last read reaches the full bar of 200, and the read that
    // returns ping 38 reports 195.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), 200);
    EXPECT_EQ(positions[38], 195);
    // An intact file is read without skipping a single byte.
    EXPECT_EQ(reader.SkippedBytes(), 0u);
}

TEST_F(ReplayReaderTest, SeekGoesToTheTableEntryBeforeThePosition)
{
    CReplayReader reader;
    ASSERT_TRUE(reader.Open(file.string()));
    reader.BuildPositionTable();
    Recorder rec;
    // Positions 0 and 1 both land on the very start of the file, with no ping counted yet.
    for (int pos : {0, 1}) {
        reader.Seek(pos);
        EXPECT_EQ(reader.Offset(), 0u) << pos;
        EXPECT_EQ(reader.PingCounter(), 0);
    }
    // 40 pings over 200 slots: slot s follows ping k when s * 0.2 < k.
    reader.Seek(101);  // entry 100: first k with 100 * 0.2 < k is 21
    EXPECT_EQ(reader.PingCounter(), 21);
    // After a seek, the next read yields the ping after the one the table entry records.
    const auto r = reader.ReadPing(rec);
    EXPECT_EQ(r.pingTime, PingTime(gen->Scene(), 22));
    // Table entry 100 holds the time of ping 21, the ping the seek stopped behind.
    EXPECT_EQ(reader.PositionTimes()[100], PingTime(gen->Scene(), 21));
    // Entries no ping reached lead to the last ping, never back to the start.
    reader.Seek(500);
    EXPECT_GT(reader.Offset(), 0u);
    const auto last = reader.ReadPing(rec);
    EXPECT_EQ(last.pingTime, PingTime(gen->Scene(), 39));
    // After the last ping has been read there is nothing left to read.
    EXPECT_TRUE(reader.AtEnd());
}

// A replay that loops opens its file again at every loop, and the file may
// have changed meanwhile: each opening plays what the file holds then.
TEST_F(ReplayReaderTest, AFileOpenedAgainStartsOverWithWhatItHoldsNow)
{
    // Opening with in|out does not truncate. The write overwrites bytes in place and leaves the
    // file the same length.
    const auto rewriteInPlace = [&](const std::vector<std::uint8_t>& b) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        ASSERT_TRUE(f.good());
    };
    CReplayReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(file.string(), &error)) << error;
    reader.BuildPositionTable();
    Recorder first;
    // Ten pings are read first, so the reopen must reset both the offset and the ping counter, not
    // just reread the file.
    for (int i = 0; i < 10; ++i)
        reader.ReadPing(first);
    ASSERT_EQ(first.power.size(), 20u);

    // The same file at the same size, one sample of ping 1 rewritten.
    const std::size_t sample = Offsets()[2 + 3 + 2 + 1 + 3];
    // The first 4 bytes are the length word, so the datagram type follows right after it.
    ASSERT_EQ(CByteReader(bytes).U32(sample + 4), kTypeRAW0);
    ASSERT_NE(first.power[2][0], 1234);
    std::vector<std::uint8_t> b = bytes;
    // Overwrites the first power sample of that datagram, leaving every other byte as it was.
    CByteWriter(b).U16(sample + 4 + kRawData, 1234);
    rewriteInPlace(b);
    ASSERT_TRUE(reader.Open(file.string(), &error)) << error;
    EXPECT_EQ(reader.Offset(), 0u);
    EXPECT_EQ(reader.PingCounter(), 0);
    reader.BuildPositionTable();
    EXPECT_EQ(reader.PingsInFile(), 40);
    Recorder again;
    std::vector<int> positions;
    EXPECT_EQ(PlayAll(reader, again, &positions), 40);
    ASSERT_EQ(again.power.size(), 80u);
    EXPECT_EQ(again.power[2][0], 1234);
    // Only the first sample changed. The rest of that datagram and a later ping (power[19]) match
    // the first play.
    EXPECT_EQ(std::vector<std::int16_t>(again.power[2].begin() + 1, again.power[2].end()),
              std::vector<std::int16_t>(first.power[2].begin() + 1, first.power[2].end()));
    EXPECT_EQ(again.power[19], first.power[19]);
    EXPECT_EQ(positions.back(), 200);

    // Another file put in its place.
    SRecGenScene shorter = scene;
    shorter.pings = 12;
    ASSERT_TRUE(CRecordingGenerator(shorter).Write((dir / "short.raw").string(), nullptr, &error)) << error;
    fs::rename(dir / "short.raw", file);
    ASSERT_TRUE(reader.Open(file.string(), &error)) << error;
    reader.BuildPositionTable();
    EXPECT_EQ(reader.PingsInFile(), 12);
    EXPECT_EQ(reader.EndTime(), PingTime(shorter, 11));
    Recorder third;
    EXPECT_EQ(PlayAll(reader, third), 12);

    // A configuration damaged in place is refused as in any file.
    b = Read(file);
    // Offset 4 is the type word of the first datagram. Changing it to a text type means the file
    // no longer starts with a configuration.
    CByteWriter(b).U32(4, kTypeTAG0);
    rewriteInPlace(b);
    EXPECT_FALSE(reader.Open(file.string(), &error));
    EXPECT_NE(error.find("does not start with a configuration"), std::string::npos) << error;
    // The failed open also closes the reader, even though it had a file open before.
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(ReplayReaderTest, RefusesFilesItCannotPlay)
{
    const std::vector<std::size_t> offs = Offsets();
    // Starting at the second datagram drops the configuration.
    std::vector<std::uint8_t> noConfig(bytes.begin() + std::ptrdiff_t(offs[1]), bytes.end());
    std::vector<std::uint8_t> zeroChannels = bytes;
    // The channel count is patched inside the configuration body. Both 0 and 9 channels must be
    // refused.
    CByteWriter(zeroChannels).U32(4 + kConChannelCount, 0);
    std::vector<std::uint8_t> nineChannels = bytes;
    CByteWriter(nineChannels).U32(4 + kConChannelCount, 9);
    // 100 bytes end inside the configuration datagram.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 100);
    struct Row
    {
        const char* legend;
        fs::path path;
    };
    const Row rows[] = {
        {"first datagram is not the configuration", Write("a.raw", noConfig)},
        {"configuration with no channel", Write("b.raw", zeroChannels)},
        {"configuration with nine channels", Write("c.raw", nineChannels)},
        {"configuration cut short", Write("d.raw", cut)},
        {"empty file", Write("e.raw", {})},
        {"no such file", dir / "missing.raw"},
        {"a folder", dir},
    };
    for (const Row& row : rows) {
        CReplayReader reader;
        std::string error;
        EXPECT_FALSE(reader.Open(row.path.string(), &error)) << row.legend;
        EXPECT_FALSE(error.empty()) << row.legend;
        EXPECT_FALSE(reader.IsOpen());
        Recorder rec;
        // Reading from a reader that failed to open yields no sample rather than misbehaving.
        EXPECT_FALSE(reader.ReadPing(rec).sawSample);
    }
}

TEST_F(ReplayReaderTest, FileWithoutSamplesPlaysItsTextsAndEnds)
{
    // Keeps only the configuration datagram, then appends one sentence and one annotation, so the
    // file holds no sample at all.
    std::vector<std::uint8_t> b(bytes.begin(), bytes.begin() + std::ptrdiff_t(Offsets()[1]));
    for (const auto& d : {CDatagramWriter::BuildText(kTypeNME0, "$GPGGA,1", 5),
                          CDatagramWriter::BuildText(kTypeTAG0, "a", 6)})  // 24 bytes, the last
        b.insert(b.end(), d.Framed().begin(), d.Framed().end());
    CReplayReader reader;
    ASSERT_TRUE(reader.Open(Write("texts.raw", b).string()));
    reader.BuildPositionTable();
    EXPECT_EQ(reader.PingsInFile(), 0);
    Recorder rec;
    const auto r = reader.ReadPing(rec);
    EXPECT_FALSE(r.sawSample);
    // With no pings, the read that reaches the end still reports the full bar of 200.
    EXPECT_EQ(r.position, 200);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(rec.sentences, std::vector<std::string>{"$GPGGA,1"});
    EXPECT_EQ(rec.annotations, std::vector<std::string>{"a"});
}

TEST_F(ReplayReaderTest, DamagedFilesPlayWhatIsIntact)
{
    const std::vector<std::size_t> offs = Offsets();
    // Datagram 0 CON0, 1 SVP0, then per ping 3 sentences and 2 samples (and
    // an annotation every tenth ping). Ping 1's first sample:
    const std::size_t sample = offs[2 + 3 + 2 + 1 + 3];
    ASSERT_EQ(CByteReader(bytes).U32(sample + 4), kTypeRAW0);
    // 40 pings times two channels. Most rows lose exactly one of these samples.
    const std::size_t all = 80;
    struct Row
    {
        const char* legend;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::size_t samples;
        int pings;
    };
    const std::vector<Row> rows = {
        {"tail cut inside the last sample", [&](auto& b) { b.erase(b.end() - 10, b.end()); }, all - 1, 40},
        {"tail cut inside the trailing length", [&](auto& b) { b.erase(b.end() - 2, b.end()); }, all - 1, 40},
        {"garbage run between pings",
         [&](auto& b) {
             // 5000 bytes from a fixed formula are inserted before ping 1's first sample. The
             // reader must resynchronise past them and keep every sample.
             std::vector<std::uint8_t> junk(5000);
             for (std::size_t i = 0; i < junk.size(); ++i)
                 junk[i] = std::uint8_t(i * 131 + 7);
             b.insert(b.begin() + std::ptrdiff_t(sample), junk.begin(), junk.end());
         },
         all, 40},
        {"wrong trailing length", [&](auto& b) { CByteWriter(b).U32(offs.back() - 4, 3); }, all - 1, 40},
        {"sample count beyond the datagram", [&](auto& b) { CByteWriter(b).U32(sample + 4 + kRawCount, 0x40000000); },
         all - 1, 40},
        {"channel 0", [&](auto& b) { CByteWriter(b).U16(sample + 4 + kRawChannel, 0); }, all - 1, 40},
        {"channel above the count", [&](auto& b) { CByteWriter(b).U16(sample + 4 + kRawChannel, 3); }, all - 1, 40},
        {"channel 0xFFFF", [&](auto& b) { CByteWriter(b).U16(sample + 4 + kRawChannel, 0xFFFF); }, all - 1, 40},
        {"huge length word in the middle", [&](auto& b) { CByteWriter(b).U32(sample, 0xFFFFFFF0); }, all - 1, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        std::vector<std::uint8_t> b = bytes;
        row.damage(b);
        CReplayReader reader;
        ASSERT_TRUE(reader.Open(Write("damaged.raw", b).string()));
        reader.BuildPositionTable();
        Recorder rec;
        std::vector<int> positions;
        EXPECT_EQ(PlayAll(reader, rec, &positions), row.pings);
        EXPECT_EQ(rec.power.size(), row.samples);
        // Every row plays all 40 pings and never reports a position beyond the full bar.
        EXPECT_LE(positions.back(), 200);
        // At most one of the 120 sentences may be lost to the damage.
        EXPECT_GE(rec.sentences.size(), 119u);
    }
}
