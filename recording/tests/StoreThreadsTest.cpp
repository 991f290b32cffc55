// Pings, sentences and annotations written from three threads at once, with
// the raw file rolling over meanwhile: every file reads back whole and every
// datagram is in exactly one of them.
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

// Logging goes off while a ping is being gathered: the ping began with
// logging on, but it must not open a file once the switch has closed them,
// or that file would stay open with logging off.
TEST(StoreThreadsTest, PingInFlightWhenLoggingStopsOpensNoFile)
{
    struct CStallingSounder : CFakeSounder
    {
        CStallingSounder() : CFakeSounder(2) {}
        bool GetPingChannel(std::size_t i, SSampleData& out) override
        {
            if (!stalled.exchange(true)) {
                inside.set_value();
                go.get_future().wait();
            }
            return CFakeSounder::GetPingChannel(i, out);
        }
        std::atomic<bool> stalled{false};
        std::promise<void> inside, go;
    };
    TempFolder dir;
    CStallingSounder sounder;
    CFakeEvents events;
    SStoreSettings s;
    s.filePath = (dir.path / "data").string();
    s.saveRawData = 1;
    s.saveOutData = 1;
    s.out[0] = 1;
    {
        CStore store(sounder, events, nullptr, s);
        store.OnToggleLogging();
        auto inside = sounder.inside.get_future();
        std::thread ping([&] { store.WritePing(sounder.Round()); });
        inside.wait();
        store.OnToggleLogging();
        sounder.go.set_value();
        ping.join();
        EXPECT_TRUE(FilesWith(dir.path / "data", ".raw").empty());
        EXPECT_TRUE(FilesWith(dir.path / "data", ".out").empty());
        EXPECT_TRUE(events.logLines.empty());
    }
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
