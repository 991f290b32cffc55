// Pings, sentences and annotations written from three threads at once, with
// the raw file rolling over meanwhile: every file reads back whole and every
// datagram is in exactly one of them.
#include "recording/tests/ProductReaders.h"
#include "recording/tests/StoreFixture.h"

#include "platform/ByteReader.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace zv::recording;
using namespace zv::recording::test;

TEST(StoreThreadsTest, ConcurrentWritersNeverInterleave)
{
    TempFolder dir;
    CFakeSounder sounder(3);
    CFakeEvents events;
    CFakeSink sink;
    SStoreSettings s;
    s.filePath = (dir.path / "data").string();
    s.saveRawData = 1;
    s.saveOutData = 1;
    s.out[0] = 1;
    s.maxFileSize = 20000;
    constexpr int kPings = 200, kSentences = 500, kNotes = 100;
    {
        CStore store(sounder, events, &sink, s);
        store.OnToggleLogging();
        store.WritePing(sounder.Round());  // opens the files, so no sentence is dropped before
        std::thread pings([&] {
            for (int p = 1; p <= kPings; ++p) {
                sounder.SetPing(p, FileTime(p));
                store.WritePing(sounder.Round());
            }
        });
        std::thread sentences([&] {
            for (int i = 0; i < kSentences; ++i)
                store.WriteNmeaToFiles("$GPGGA," + std::to_string(i), 1);
        });
        std::thread notes([&] {
            for (int i = 0; i < kNotes; ++i)
                store.WriteAnnotationDatagram("note " + std::to_string(i), 2);
        });
        pings.join();
        sentences.join();
        notes.join();
        store.OnToggleLogging();
    }
    std::size_t samples = 0, sentencesRead = 0, notesRead = 0;
    const auto raws = FilesWith(dir.path / "data", ".raw");
    EXPECT_GT(raws.size(), 5u);
    for (const auto& f : raws) {
        const SReadBack rb = ReadBack(f);
        EXPECT_EQ(rb.skipped, 0u) << f;
        EXPECT_EQ(rb.types.at(0), kTypeCON0);
        EXPECT_EQ(rb.power.size() % 3, 0u);
        samples += rb.power.size();
        sentencesRead += rb.sentences.size();
        notesRead += rb.annotations.size();
    }
    EXPECT_EQ(samples, std::size_t(kPings + 1) * 3);
    EXPECT_EQ(sentencesRead, std::size_t(kSentences));
    EXPECT_EQ(notesRead, std::size_t(kNotes));
    const auto outs = FilesWith(dir.path / "data", ".out");
    ASSERT_EQ(outs.size(), 1u);
    const SReadBack out = ReadBack(outs[0]);
    EXPECT_EQ(out.skipped, 0u);
    EXPECT_EQ(out.depths.size(), std::size_t(kPings + 1));
    EXPECT_EQ(out.sentences.size(), std::size_t(kSentences));
    // The UDP copy: the configuration again after every raw or out file
    // opened (the out file's opening in the first ping is followed by
    // another datagram before the raw file can roll over).
    std::size_t udpSamples = 0, udpConfigs = 0;
    for (const auto& b : sink.bodies) {
        udpSamples += CByteReader(b).U32(0) == kTypeRAW0;
        udpConfigs += CByteReader(b).U32(0) == kTypeCON0;
    }
    EXPECT_EQ(udpSamples, std::size_t(kPings + 1) * 3);
    EXPECT_EQ(udpConfigs, raws.size() + outs.size());
    EXPECT_EQ(CByteReader(sink.bodies.at(0)).U32(0), kTypeCON0);
}

// The thread that switches logging off, known to the sounder below.
thread_local bool tl_toggling = false;

// Logging goes off while a ping is being written, after its samples and
// depth datagram and before its text rows: the line ends after the ping,
// which each of the line's files holds whole, and no file stays open with
// logging off.
TEST(StoreThreadsTest, PingInFlightWhenLoggingStopsIsWrittenWholeAndTheFilesClose)
{
    struct CStallingSounder : CFakeSounder
    {
        CStallingSounder() : CFakeSounder(2) {}
        bool IsReplaying() const override
        {
            if (tl_toggling && !toggleBegun.exchange(true))
                toggling.set_value();
            return CFakeSounder::IsReplaying();
        }
        bool GetChannelDepth(std::size_t i, SDepthEntry& out) override
        {
            depthTaken = true;
            return CFakeSounder::GetChannelDepth(i, out);
        }
        bool GetProductChannel(std::size_t i, SProductChannel& out) const override
        {
            if (depthTaken && !stalled.exchange(true)) {
                inside.set_value();
                go.get_future().wait();
            }
            return CFakeSounder::GetProductChannel(i, out);
        }
        std::atomic<bool> depthTaken{false};
        mutable std::atomic<bool> stalled{false}, toggleBegun{false};
        mutable std::promise<void> inside, go, toggling;
    };
    TempFolder dir;
    CStallingSounder sounder;
    CFakeEvents events;
    SStoreSettings s;
    s.filePath = (dir.path / "data").string();
    s.saveRawData = 1;
    s.saveOutData = 1;
    s.out[0] = 1;
    s.txt = 1;
    {
        CStore store(sounder, events, nullptr, s);
        store.OnToggleLogging();
        sounder.SetPing(1, FileTime(1));
        auto inside = sounder.inside.get_future();
        std::thread ping([&] { store.WritePing(sounder.Round()); });
        inside.wait();
        auto toggling = sounder.toggling.get_future();
        std::thread toggle([&] {
            tl_toggling = true;
            store.OnToggleLogging();
        });
        toggling.wait();
        sounder.go.set_value();
        ping.join();
        toggle.join();
        EXPECT_FALSE(store.IsLogging());

        const auto sizes = [&] {
            std::vector<std::uintmax_t> all;
            for (const char* kind : {".raw", ".out", ".txt"})
                for (const auto& f : FilesWith(dir.path / "data", kind))
                    all.push_back(fs::file_size(f));
            return all;
        };
        const std::vector<std::uintmax_t> ended = sizes();
        sounder.SetPing(2, FileTime(2));
        store.WritePing(sounder.Round());
        EXPECT_EQ(sizes(), ended) << "a ping after the line ended went into its files";
    }
    const auto raws = FilesWith(dir.path / "data", ".raw");
    const auto outs = FilesWith(dir.path / "data", ".out");
    const auto txts = FilesWith(dir.path / "data", ".txt");
    ASSERT_EQ(raws.size(), 1u);
    ASSERT_EQ(outs.size(), 1u);
    ASSERT_EQ(txts.size(), 1u);
    EXPECT_EQ(ReadBack(raws[0]).power.size(), 2u) << "the ping's channels in the raw file";
    EXPECT_EQ(ReadBack(outs[0]).depths.size(), 1u) << "the ping's depth datagram";
    const std::vector<std::uint8_t> text = ReadBytes(txts[0]);
    std::vector<std::string> lines;
    SplitCrLf(std::string(text.begin(), text.end()), lines);
    std::size_t rows = 0;
    for (const std::string& line : lines)
        if (STxtDepthLine row; ParseTxtDepthLine(line, row))
            ++rows;
    EXPECT_EQ(rows, 2u) << "the ping's text rows, one a channel";
}

// A ping's move to the next replayed file and the replay's command for the
// same file meet: the ping's switch is held after it has decided to switch
// and before it closes the first file's products, while the command
// switches and a geo line opens the next file's product. The held switch
// must leave that product alone: the next file keeps one geo file, with
// every line.
TEST(StoreThreadsTest, EdgeFaultsASwitchCommandMeetingAPingsMoveKeepsOneProductFile)
{
    struct CHeldSwitchStore final : CStore
    {
        using CStore::CStore;
        void ReplaySwitchDecided() override
        {
            if (!hold.exchange(false))
                return;
            held.set_value();
            go.get_future().wait();
        }
        std::atomic<bool> hold{false};
        std::promise<void> held, go;
    };
    TempFolder dir;
    CFakeSounder sounder(2);
    sounder.replaying = true;
    sounder.saveDataOption = 1;
    sounder.replayName = "first.raw";
    CFakeEvents events;
    SStoreSettings s;
    s.filePath = (dir.path / "data").string();
    s.geoRef = 1;
    CHeldSwitchStore store(sounder, events, nullptr, s);
    store.OnCommand(app::cmd::REPLAY_FILE_OPENED);
    store.WriteGeoLine("VGR,first");

    sounder.replayName = "second.raw";
    store.hold = true;
    auto held = store.held.get_future();
    std::thread ping([&] { store.WritePing(sounder.Round()); });
    held.wait();
    store.OnCommand(app::cmd::REPLAY_FILE_OPENED);
    store.WriteGeoLine("VGR,second 1");
    store.go.set_value();
    ping.join();
    store.WriteGeoLine("VGR,second 2");

    std::vector<std::string> names;
    for (const fs::path& file : FilesWith(dir.path / "data", ".geo"))
        names.push_back(file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"first.geo", "second.geo"}));
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.path / "data" / "second.geo");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "VGR,second 1\r\nVGR,second 2\r\n");
}
