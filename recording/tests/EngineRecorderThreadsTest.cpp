// The recorder inside the running engine: made by the sounder when it has
// its channels, fed by the ping-data thread, switched by commands from the
// test's thread (standing in for the user-interface thread) while pings go
// on, and dropped after the workers have ended.
#include "recording/EngineStore.h"
#include "recording/Replay.h"

#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "platform/NumberText.h"
#include "platform/TempHives.h"
#include "recording/tests/ProductReaders.h"
#include "recording/tests/StoreFixture.h"
#include "sim/recgen/RecordingGenerator.h"
#include "sounder/EchoSounder.h"
#include "sounder/tests/TestEchoSounderHost.h"
#include "testsupport/Wait.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/tests/TestTransceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

using namespace zv::recording;
using namespace zv::recording::test;
using namespace std::chrono_literals;

namespace {

// What the program does with the records of a replayed file: each goes to
// the running recorder, as the telegram decoder, the annotations and the
// outputs hand it there (a real-time profile is recorded as one).
class CRecorderRecords final : public IReplayRecords
{
public:
    void ParseNmea(const std::string& text, FileTime time) override
    {
        if (CStore* s = store.load())
            s->WriteNmeaToFiles(text, time);
    }
    void AddAnnotation(const std::string& text, FileTime time) override
    {
        if (CStore* s = store.load())
            s->WriteAnnotationDatagram(text, time);
    }
    void SendProfileToOutputs(const std::string& text, FileTime time) override
    {
        if (CStore* s = store.load())
            s->WriteSvpToFiles(text, time, kSvpKindRealTime);
    }
    void ResetGeographicHistory() override {}

    std::atomic<CStore*> store{nullptr};
};

// One processed ping as the documents saw it: its time and each channel's
// power samples.
struct SSeenPing
{
    std::uint64_t time = 0;
    std::vector<std::vector<std::int16_t>> power;
};

class EngineRecorderThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
        key = reg.OpenKey(CRegistrySupport::UserRootKey(), "OperationNormal", TRUE);
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(reg.SetString(key, "Store", "FilePath", (dir.path / "rec").string()));
    }
    void TearDown() override
    {
        // Joins the workers and closes the recorder's files first.
        sounder.reset();
        reg.CloseKey(key);
        reg.CloseRootKeys();
    }

    // The program's part: the sounder asks for its recorder, which the test
    // may switch on before the first ping.
    void AddRecorder(CEchoSounder::Context& context, std::function<void(CEngineStore&)> onMade = {})
    {
        host.createRecorder = [this, onMade](CEchoSounder& sounder, HKEY k,
                                             const std::string& sequenceFile) -> std::unique_ptr<IPingRecorder> {
            auto r = std::make_unique<CEngineStore>(sounder, applicationLink, events, nullptr, k, sequenceFile,
                                                    SounderModel::QY310);
            if (onMade)
                onMade(*r);
            return r;
        };
    }

    // The sounder made as `request` asks, with the test's key; every
    // processed ping goes into seen.
    bool StartSounder(CEchoSounder::Request request)
    {
        sounder = std::make_unique<CEchoSounder>();
        running = sounder.get();
        host.documentsNotify = [this]() {
            SSeenPing p;
            for (int c = 0; c < running->GetChannelCount(); ++c) {
                CChannel::ParameterCopy copy;
                running->GetChannel(c)->GetChannelParameters(copy);
                p.power.push_back(copy.Power);
                if (c == 0)
                    p.time = running->GetChannel(0)->GetPingTime();
            }
            std::lock_guard l(lock);
            seen.push_back(std::move(p));
        };
        request.key = key;
        return sounder->Create(request);
    }

    // A replay of the list at the maximum rate.
    bool StartReplay(const CEchoSounder::Context& context, const CReplayFileList& list)
    {
        return StartSounder({.context = context,
                             .mode = CEchoSounder::kReplay,
                             .rateMode = CEchoSounder::kMaximumRate,
                             .files = &list});
    }

    bool WaitForPings(std::size_t n)
    {
        return zv::test::WaitUntil([&] { return SeenCount() >= n; }, 30s);
    }
    std::size_t SeenCount()
    {
        std::lock_guard l(lock);
        return seen.size();
    }

    // Live units of the test suite, each named with its count of channels,
    // installed in this order; the host makes no transceiver yet.
    CEchoSounder::Context LiveUnits(const std::vector<std::pair<std::string, int>>& units)
    {
        installation = std::make_unique<CTransceiverInstallation>();
        installation->Initialize();
        HKEY channelsKey = installation->OpenChannelsKey();
        for (const auto& [name, channels] : units)
            for (int ch = 1; ch <= channels; ++ch) {
                CTrList e;
                e.transceiverId = name;
                e.channelNo = ch;
                e.type = TransceiverType::HXU;
                const std::string description = name + " " + std::to_string(ch);
                e.FormatDescription(&description, TransceiverType::HXU);
                installation->WriteChannelEntry(e, channelsKey);
            }
        reg.CloseKey(channelsKey);
        host = CTestEchoSounderHost{};
        CEchoSounder::Context context;
        context.host = &host;
        context.installation = installation.get();
        context.model = SounderModel::QY310;
        context.workerStartDelayMs = 0;
        return context;
    }

    // A live unit of the test suite with the given channels, installed as
    // the only transceiver.
    CEchoSounder::Context LiveContext(int channels)
    {
        unit.name = "A";
        unit.channels = channels;
        unit.seed = 5;
        CEchoSounder::Context context = LiveUnits({{unit.name, channels}});
        host.createTransceiver = [this](TransceiverType, int, const InstalledTransceiverInfo&, HKEY) {
            return std::unique_ptr<CTransceiver>(std::make_unique<CTestTransceiver>(unit));
        };
        return context;
    }

    CEchoSounder::Context ReplayContext(const SReplayRoles& roles = {})
    {
        host = CTestEchoSounderHost{};
        CEchoSounder::Context context;
        context.host = &host;
        context.workerStartDelayMs = 0;
        host.createReplay = [roles](const CReplayFileList* files, HKEY) -> std::unique_ptr<CTransceiver> {
            if (!files)
                return nullptr;
            auto r = std::make_unique<CReplay>(*files, roles);
            if (!r->IsOpen())
                return nullptr;
            return r;
        };
        return context;
    }

    // Replays one file to its end; the pings as the channels got them.
    std::vector<SSeenPing> ReplayToEnd(const fs::path& file, std::size_t pings)
    {
        CReplayFileList list;
        list.AddTail(file.string());
        list.m_loop = 0;
        EXPECT_TRUE(StartReplay(ReplayContext(), list));
        EXPECT_TRUE(WaitForPings(pings));
        sounder.reset();
        std::lock_guard l(lock);
        return std::exchange(seen, {});
    }

    // Two generated files of three pings in a replay list that saves data,
    // the second an hour after the first; `more` gives a file's settings
    // beyond the common ones.
    void WriteTwoFiles(std::vector<zv::recgen::SRecGenScene>& scenes, CReplayFileList& list,
                       const std::function<std::vector<std::string>(std::size_t)>& more = {})
    {
        std::string error;
        const std::uint64_t laterStart = zv::recgen::PingTime(scenes[0], 0) + 36000000000ULL;  // an hour on
        const std::string later = "start-unix=" + std::to_string(laterStart / 10000000ULL - 11644473600ULL);
        for (std::size_t f = 0; f < 2; ++f) {
            std::vector<std::string> settings = {"pings=3", "channels=38", "samples=100"};
            if (more)
                for (const std::string& setting : more(f))
                    settings.push_back(setting);
            if (f == 1)
                settings.push_back(later);
            for (const std::string& setting : settings)
                ASSERT_TRUE(zv::recgen::ApplySetting(scenes[f], setting, &error)) << error;
            const fs::path file = dir.path / (f == 0 ? "a.raw" : "b.raw");
            ASSERT_TRUE(zv::recgen::CRecordingGenerator(scenes[f]).Write(file.string(), nullptr, &error)) << error;
            list.AddTail(file.string());
        }
        list.m_loop = 0;
        list.m_saveData = 1;
    }

    CTempHives hives;
    CTestEchoSounderHost host;
    CRegistrySupport reg;
    HKEY key = nullptr;
    TempFolder dir;
    CFakeEvents events;
    CTestStoreApplication application{"TEST"};
    const TFixedLink<IStoreApplication> applicationLink{application};
    std::unique_ptr<CTransceiverInstallation> installation;
    CTestTransceiver::Options unit;
    std::mutex lock;
    std::vector<SSeenPing> seen;
    std::unique_ptr<CEchoSounder> sounder;
    const CEchoSounder* running = nullptr;
};

namespace {

// The generated recording both replay tests start from: kPings pings of
// two channels.
constexpr int kPings = 12;

zv::recgen::SRecGenScene TwoChannelScene()
{
    zv::recgen::SRecGenScene scene;
    std::string error;
    for (const char* s : {"pings=12", "channels=38,120", "samples=300"})
        EXPECT_TRUE(zv::recgen::ApplySetting(scene, s, &error)) << error;
    return scene;
}

}  // namespace

TEST_F(EngineRecorderThreadsTest, RecordingDuringReplayWritesARawFileThatReplaysToTheSamePings)
{
    const zv::recgen::SRecGenScene scene = TwoChannelScene();
    const zv::recgen::CRecordingGenerator generator(scene);
    const fs::path source = dir.path / "source.raw";
    std::string error;
    ASSERT_TRUE(zv::recgen::CRecordingGenerator(scene).Write(source.string(), nullptr, &error)) << error;

    // The replay-extract switch goes on before the first ping, through the
    // recorder's command as the replay bar sends it.
    CReplayFileList list;
    list.AddTail(source.string());
    list.m_loop = 0;
    CEchoSounder::Context context = ReplayContext();
    AddRecorder(context, [](CEngineStore& r) { EXPECT_TRUE(r.OnCommand(app::cmd::REPLAY_EXTRACT)); });
    ASSERT_TRUE(StartReplay(context, list));
    ASSERT_NE(sounder->GetRecorder(), nullptr);
    EXPECT_TRUE(sounder->GetRecorder()->IsRecordingPing());
    ASSERT_TRUE(WaitForPings(kPings));
    sounder.reset();  // joins the workers, then the recorder closes its file
    {
        std::lock_guard l(lock);
        ASSERT_EQ(seen.size(), std::size_t(kPings));
        seen.clear();
    }

    const auto files = FilesWith(dir.path / "rec", ".raw");
    ASSERT_EQ(files.size(), 1u);
    const SReadBack rb = ReadBack(files[0]);
    EXPECT_EQ(rb.skipped, 0u);
    ASSERT_EQ(rb.configs.size(), 1u);
    EXPECT_EQ(rb.types.front(), kTypeCON0);
    ASSERT_EQ(rb.configs[0].channels.size(), 2u);
    EXPECT_EQ(rb.configs[0].channels[0].id, generator.ChannelId(0));

    // The recording replays to the generator's pings, sample for sample.
    const std::vector<SSeenPing> again = ReplayToEnd(files[0], kPings);
    ASSERT_EQ(again.size(), std::size_t(kPings));
    std::vector<std::int16_t> power, angle;
    for (int p = 0; p < kPings; ++p) {
        EXPECT_EQ(again[std::size_t(p)].time, zv::recgen::PingTime(scene, p)) << "ping " << p;
        ASSERT_EQ(again[std::size_t(p)].power.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) {
            generator.PingSamples(p, c, power, angle);
            EXPECT_EQ(again[std::size_t(p)].power[c], power) << "ping " << p << " channel " << c;
        }
    }
}

// A file recorded while one of two units was lost: pings 4 to 7 hold the
// first channel's samples only. Replayed with its data saved, each of those
// pings reaches the first channel alone; the extract holds no empty ping of
// the second channel, nor a copy of its last one.
TEST_F(EngineRecorderThreadsTest, SeveralUnitsAPingWithoutAChannelsRecordReplaysWithoutIt)
{
    const zv::recgen::SRecGenScene scene = TwoChannelScene();
    std::string error;
    const fs::path whole = dir.path / "whole.raw";
    ASSERT_TRUE(zv::recgen::CRecordingGenerator(scene).Write(whole.string(), nullptr, &error)) << error;
    std::set<FileTime> gone;
    for (int p = 4; p < 8; ++p)
        gone.insert(zv::recgen::PingTime(scene, p));
    const std::vector<std::uint8_t> bytes = ReadBytes(whole);
    std::vector<std::uint8_t> kept;
    CDatagramReader reader(bytes.data(), bytes.size());
    SDatagramView v;
    std::size_t dropped = 0;
    while (reader.Next(v)) {
        SSampleView sample;
        if (v.type == kTypeRAW0 && CDatagramReader::ParseSample(v, sample) && sample.header.channel == 2 &&
            gone.count(v.time) > 0) {
            ++dropped;
            continue;
        }
        kept.insert(kept.end(), bytes.begin() + std::ptrdiff_t(v.offset),
                    bytes.begin() + std::ptrdiff_t(v.offset + v.FrameSize()));
    }
    ASSERT_EQ(dropped, 4u);
    const fs::path source = dir.path / "lost.raw";
    {
        std::ofstream out(source, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
    }

    CReplayFileList list;
    list.AddTail(source.string());
    list.m_loop = 0;
    CEchoSounder::Context context = ReplayContext();
    AddRecorder(context, [](CEngineStore& r) { EXPECT_TRUE(r.OnCommand(app::cmd::REPLAY_EXTRACT)); });
    ASSERT_TRUE(StartReplay(context, list));
    ASSERT_TRUE(WaitForPings(kPings));
    sounder.reset();

    const auto files = FilesWith(dir.path / "rec", ".raw");
    ASSERT_EQ(files.size(), 1u);
    const SReadBack rb = ReadBack(files[0]);
    EXPECT_EQ(rb.skipped, 0u);
    std::size_t first = 0, second = 0, empty = 0, secondWhileGone = 0;
    for (std::size_t i = 0; i < rb.channels.size(); ++i) {
        (rb.channels[i] == 1 ? first : second) += 1;
        empty += rb.power[i].empty() ? 1 : 0;
        secondWhileGone += rb.channels[i] == 2 && gone.count(rb.sampleTimes[i]) > 0 ? 1 : 0;
    }
    EXPECT_EQ(first, std::size_t(kPings));
    EXPECT_EQ(second, std::size_t(kPings) - 4) << "records of the second channel";
    EXPECT_EQ(empty, 0u) << "records of an empty ping";
    EXPECT_EQ(secondWhileGone, 0u);
}

// Two units of a channel each, both finding their bottom, the first of which
// pings in its first rounds only. The second channel's rounds go on being
// recorded: the first channel's samples are left out of them, the depth
// datagram and the txt rows keep its place without a depth (not its last
// one again), and each round's depth datagram and rows carry the time of
// the ping made in it, not the first channel's last.
TEST_F(EngineRecorderThreadsTest, LostUnitRoadsAChannelWhoseUnitMadeNoPingIsLeftOutOrWrittenWithoutADepth)
{
    constexpr int kFirstUnitPings = 6;
    constexpr std::size_t kRounds = 16;
    CEchoSounder::Context context = LiveUnits({{"A", 1}, {"B", 1}});
    CTestTransceiver::Options stopping, pinging;
    stopping.name = "A";
    stopping.seed = 5;
    stopping.detectsBottom = true;
    auto rounds = std::make_shared<std::atomic<int>>(0);
    stopping.closesPing = [rounds] { return ++*rounds <= kFirstUnitPings; };
    pinging.name = "B";
    pinging.seed = 6;
    pinging.detectsBottom = true;
    host.createTransceiver = [&](TransceiverType, int index, const InstalledTransceiverInfo&, HKEY) {
        return std::unique_ptr<CTransceiver>(std::make_unique<CTestTransceiver>(index == 0 ? stopping : pinging));
    };
    ASSERT_TRUE(reg.SetDword(key, "Store", "SaveRawData", 1));
    AddRecorder(context, [](CEngineStore& r) {
        SStoreSettings s = r.Store().Settings();
        s.saveOutData = 1;
        s.out[0] = s.out[1] = 1;
        s.txt = 1;
        r.Store().ApplySettings(s);
        EXPECT_TRUE(r.OnCommand(app::cmd::RECORD_TOGGLE));
    });
    ASSERT_TRUE(
        StartSounder({.context = context, .mode = CEchoSounder::kNormal, .rateMode = CEchoSounder::kMaximumRate}));
    ASSERT_EQ(sounder->GetChannelCount(), 2);
    ASSERT_TRUE(WaitForPings(kRounds));
    sounder.reset();
    const std::size_t made = SeenCount();

    const auto raws = FilesWith(dir.path / "rec", ".raw");
    ASSERT_EQ(raws.size(), 1u);
    const SReadBack rb = ReadBack(raws[0]);
    EXPECT_EQ(rb.skipped, 0u);
    EXPECT_EQ(std::count(rb.channels.begin(), rb.channels.end(), 1), kFirstUnitPings) << "the first channel's records";
    EXPECT_EQ(std::count(rb.channels.begin(), rb.channels.end(), 2), std::ptrdiff_t(made))
        << "the second channel's records";

    const auto outs = FilesWith(dir.path / "rec", ".out");
    ASSERT_EQ(outs.size(), 1u);
    const std::vector<std::uint8_t> bytes = ReadBytes(outs[0]);
    CDatagramReader reader(bytes.data(), bytes.size());
    SDatagramView v;
    std::vector<FileTime> depthTimes;
    // Each round's depths: the first channel's, the second's.
    std::vector<std::pair<double, double>> depthEntries;
    while (reader.Next(v)) {
        std::vector<SDepthEntry> depths;
        if (v.type == kTypeDEP0 && CDatagramReader::ParseDepth(v, depths)) {
            EXPECT_EQ(depths.size(), 2u) << "entries of a depth datagram";
            depthTimes.push_back(v.time);
            if (depths.size() == 2)
                depthEntries.emplace_back(depths[0].depth, depths[1].depth);
        }
    }
    EXPECT_EQ(reader.SkippedBytes(), 0u);
    EXPECT_EQ(depthTimes.size(), made);
    // The units' bottom lies at 30 m; the detector has it within a few
    // pings. The first channel's entries after its last ping have no depth.
    ASSERT_EQ(depthEntries.size(), made);
    std::size_t firstFound = 0, firstAfterItsPings = 0, secondFound = 0;
    for (std::size_t r = 0; r < depthEntries.size(); ++r) {
        const auto [first, second] = depthEntries[r];
        secondFound += std::abs(second - 30.0) < 1.0 ? 1 : 0;
        if (r < std::size_t(kFirstUnitPings))
            firstFound += std::abs(first - 30.0) < 1.0 ? 1 : 0;
        else
            firstAfterItsPings += first != 0.0 ? 1 : 0;
    }
    EXPECT_GE(firstFound, 1u) << "the first channel's bottom found while it pinged";
    EXPECT_GE(secondFound, made - std::size_t(kFirstUnitPings)) << "the second channel's bottom found";
    EXPECT_EQ(firstAfterItsPings, 0u) << "depth entries of the first channel after its last ping";
    EXPECT_TRUE(std::is_sorted(depthTimes.begin(), depthTimes.end()));
    EXPECT_EQ(std::adjacent_find(depthTimes.begin(), depthTimes.end()), depthTimes.end())
        << "depth datagrams at one time";

    const auto txts = FilesWith(dir.path / "rec", ".txt");
    ASSERT_EQ(txts.size(), 1u);
    std::string text;
    {
        const std::vector<std::uint8_t> txtBytes = ReadBytes(txts[0]);
        text.assign(txtBytes.begin(), txtBytes.end());
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(text, lines));
    std::vector<STxtDepthLine> rows;
    for (const std::string& line : lines)
        if (STxtDepthLine row; ParseTxtDepthLine(line, row))
            rows.push_back(row);
    ASSERT_EQ(rows.size(), 2 * made) << "a row of each channel in every round";
    std::set<std::string> times;
    std::size_t firstRowsAfterItsPings = 0;
    for (std::size_t r = 0; r < rows.size(); r += 2) {
        EXPECT_EQ(rows[r].time, rows[r + 1].time) << "row " << r;
        times.insert(rows[r].time);
        if (r / 2 >= std::size_t(kFirstUnitPings))
            firstRowsAfterItsPings += rows[r].depth != 0.0 ? 1 : 0;
    }
    EXPECT_EQ(firstRowsAfterItsPings, 0u) << "txt rows of the first channel with a depth after its last ping";
    EXPECT_GT(times.size(), std::size_t(kFirstUnitPings) + 1) << "rows at the first channel's last time";
}

// A live unit pings at the maximum rate while logging goes on and off four
// times. Every file holds whole datagrams, whole pings and an unbroken run
// of the pings the channels processed; nothing is opened once logging is
// off, and each stop steps the line number.
TEST_F(EngineRecorderThreadsTest, LoggingSwitchedWhilePingingLosesNoPingAndTearsNoDatagram)
{
    ASSERT_TRUE(reg.SetDword(key, "Store", "SaveRawData", 1));
    CEchoSounder::Context context = LiveContext(2);
    AddRecorder(context);
    ASSERT_TRUE(
        StartSounder({.context = context, .mode = CEchoSounder::kNormal, .rateMode = CEchoSounder::kMaximumRate}));
    IPingRecorder* recorder = sounder->GetRecorder();
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetMode(), 0);

    constexpr int kSwitches = 4;
    for (int i = 0; i < kSwitches; ++i) {
        ASSERT_TRUE(recorder->OnCommand(app::cmd::RECORD_TOGGLE));
        EXPECT_NE(recorder->GetMode(), 0);
        ASSERT_TRUE(WaitForPings(SeenCount() + 3));
        ASSERT_TRUE(recorder->OnCommand(app::cmd::RECORD_TOGGLE));
        EXPECT_EQ(recorder->GetMode(), 0);
        ASSERT_TRUE(WaitForPings(SeenCount() + 3));
    }
    ASSERT_TRUE(WaitForPings(SeenCount() + 3));
    // Logging is off: a file opened by a ping that began before the switch
    // would still be open, with a START and no STOP.
    const auto files = FilesWith(dir.path / "rec", ".raw");
    {
        std::lock_guard l(lock);
        const auto starts = std::count_if(events.logLines.begin(), events.logLines.end(),
                                          [](const std::string& s) { return s.rfind("START, ", 0) == 0; });
        const auto stops = std::count_if(events.logLines.begin(), events.logLines.end(),
                                         [](const std::string& s) { return s.rfind("STOP, ", 0) == 0; });
        EXPECT_EQ(starts, kSwitches);
        EXPECT_EQ(stops, kSwitches);
    }
    sounder.reset();

    ASSERT_EQ(files.size(), std::size_t(kSwitches));
    std::size_t nextFree = 0;  // files hold disjoint runs, in order
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        EXPECT_EQ(files[f].filename().string().substr(0, 6), "L000" + std::to_string(f) + "-");
        const SReadBack rb = ReadBack(files[f]);
        EXPECT_EQ(rb.skipped, 0u);
        ASSERT_EQ(rb.configs.size(), 1u);
        ASSERT_GE(rb.power.size(), 2u);
        ASSERT_EQ(rb.power.size() % 2, 0u);
        const auto first = std::find_if(seen.begin() + std::ptrdiff_t(nextFree), seen.end(),
                                        [&](const SSeenPing& p) { return p.time == rb.sampleTimes[0]; });
        ASSERT_NE(first, seen.end());
        std::size_t at = std::size_t(first - seen.begin());
        for (std::size_t d = 0; d < rb.power.size(); d += 2, ++at) {
            ASSERT_LT(at, seen.size());
            for (std::size_t c = 0; c < 2; ++c) {
                EXPECT_EQ(rb.channels[d + c], c + 1) << "datagram " << d + c;
                EXPECT_EQ(rb.sampleTimes[d + c], seen[at].time) << "datagram " << d + c;
                EXPECT_EQ(rb.power[d + c], seen[at].power[c]) << "datagram " << d + c;
            }
        }
        nextFree = at;
    }
    // The recording state went to the line counter at each switch: on with
    // the line in use, off with the next line.
    ASSERT_EQ(events.states.size(), std::size_t(1 + 2 * kSwitches));
    EXPECT_EQ(events.states[0], std::make_pair(false, 0));
    for (int i = 0; i < kSwitches; ++i) {
        EXPECT_EQ(events.states[std::size_t(1 + 2 * i)], std::make_pair(true, i));
        EXPECT_EQ(events.states[std::size_t(2 + 2 * i)], std::make_pair(false, i + 1));
    }
}

// A sequence runs with its own file: the recorder made with the sequence
// file name records into that file from the first ping, without the logging
// switch, and its maximum size comes from the "User" key.
TEST_F(EngineRecorderThreadsTest, SequenceRecordsIntoItsFileUntilItIsFull)
{
    ASSERT_TRUE(reg.SetDword(key, "Store\\User", "MaxFileSize", 20000));
    CEchoSounder::Context context = LiveContext(1);
    AddRecorder(context);
    const fs::path file = dir.path / "seq" / "Sequence01.raw";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(StartSounder({.context = context,
                              .mode = CEchoSounder::kNormal,
                              .rateMode = CEchoSounder::kMaximumRate,
                              .sequenceFile = file.string()}));
    ASSERT_NE(sounder->GetRecorder(), nullptr);
    EXPECT_NE(sounder->GetRecorder()->GetMode(), 0);
    // One to two kB a ping: the file is full within 20 pings.
    ASSERT_TRUE(WaitForPings(40));
    EXPECT_EQ(sounder->GetRecorder()->GetMode(), 0);
    sounder.reset();

    EXPECT_TRUE(FilesWith(dir.path / "rec", ".raw").empty());
    const SReadBack rb = ReadBack(file);
    EXPECT_EQ(rb.skipped, 0u);
    ASSERT_EQ(rb.configs.size(), 1u);
    EXPECT_EQ(rb.configs[0].fileName, "Sequence01.raw");
    EXPECT_GE(fs::file_size(file), 20000u);
    // Full at the first ping that finds it at the size or beyond.
    EXPECT_LT(fs::file_size(file), 20000u + kFrameWords + kRawData + 4 * 500);
    std::lock_guard l(lock);
    ASSERT_GE(rb.power.size(), 2u);
    for (std::size_t d = 0; d < rb.power.size(); ++d) {
        EXPECT_EQ(rb.sampleTimes[d], seen[d].time) << d;
        EXPECT_EQ(rb.power[d], seen[d].power[0]) << d;
    }
    EXPECT_EQ(std::count(events.alarms.begin(), events.alarms.end(), kTextFileRecordFull), 1);
}

// A replay of two files with its option to save data: each file's products
// are named after it and hold its own pings from the first on, although the
// replay's notice of the second file (a command to the user-interface
// thread, which nobody serves here) never reaches the recorder.
TEST_F(EngineRecorderThreadsTest, ReplayOfAFileListWritesEachFilesPingsIntoItsOwnProducts)
{
    constexpr int kPings = 3;
    std::vector<zv::recgen::SRecGenScene> scenes(2);
    CReplayFileList list;
    ASSERT_NO_FATAL_FAILURE(WriteTwoFiles(scenes, list));

    CEchoSounder::Context context = ReplayContext();
    AddRecorder(context, [](CEngineStore& r) {
        SStoreSettings s = r.Store().Settings();
        s.txt = 1;
        s.saveEchogramData = 1;
        s.echogram[0] = 1;
        s.echogramSurfaceCount = 10;
        s.echogramBottomCount = 10;
        r.Store().ApplySettings(s);
    });
    ASSERT_TRUE(StartReplay(context, list));
    ASSERT_TRUE(WaitForPings(2 * kPings));
    sounder.reset();

    // The dg record's ping time, HHMMSScc in UTC.
    const auto stamp = [](std::uint64_t t) {
        SYSTEMTIME st;
        EXPECT_TRUE(CFileTime::ToSystemTime(t, st));
        return CNumberText::Format("%02u%02u%02u%02u", unsigned(st.wHour), unsigned(st.wMinute), unsigned(st.wSecond),
                                   unsigned((t / 100000ULL) % 100ULL));
    };
    for (std::size_t f = 0; f < 2; ++f) {
        const std::string stem = f == 0 ? "a" : "b";
        SCOPED_TRACE(stem);
        const fs::path dg = dir.path / (stem + "-38.dg");
        ASSERT_TRUE(fs::exists(dg));
        const SDgFile records = ReadDg(ReadBytes(dg));
        EXPECT_EQ(records.unread, 0u);
        ASSERT_EQ(records.records.size(), std::size_t(kPings));
        for (int p = 0; p < kPings; ++p)
            EXPECT_EQ(records.records[std::size_t(p)].time, stamp(zv::recgen::PingTime(scenes[f], p))) << p;

        std::string text;
        {
            const std::vector<std::uint8_t> bytes = ReadBytes(dir.path / (stem + ".txt"));
            text.assign(bytes.begin(), bytes.end());
        }
        std::vector<std::string> lines;
        ASSERT_TRUE(SplitCrLf(text, lines));
        STxtDepthLine depth;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return ParseTxtDepthLine(line, depth); }),
                  kPings);
    }
}

// A list of two replayed files, saving data, with the extract on: every
// record of a file (the real-time profile at its head, its sentences,
// annotations, pings and depths) goes into that file's out file and
// extract, read back with the recorder's own reader, although the replay's
// notice of the second file (a command to the user-interface thread, which
// nobody serves here) never reaches the recorder.
TEST_F(EngineRecorderThreadsTest, EdgeFaultsEachReplayedFileKeepsItsRecordsInItsOwnOutFileAndExtract)
{
    constexpr int kPings = 3;
    std::vector<zv::recgen::SRecGenScene> scenes(2);
    CReplayFileList list;
    ASSERT_NO_FATAL_FAILURE(WriteTwoFiles(scenes, list, [](std::size_t f) {
        return std::vector<std::string>{"svp-kind=3", "annotate-every=1",
                                        f == 0 ? "svp=0:1495;50:1490" : "svp=0:1480;50:1476"};
    }));

    CRecorderRecords records;
    const TFixedLink<IReplayRecords> recordsLink(records);
    CEchoSounder::Context context = ReplayContext({.records = recordsLink});
    AddRecorder(context, [&records](CEngineStore& r) {
        SStoreSettings s = r.Store().Settings();
        s.saveOutData = 1;
        s.out[0] = 1;
        r.Store().ApplySettings(s);
        EXPECT_TRUE(r.OnCommand(app::cmd::REPLAY_EXTRACT));
        records.store = &r.Store();
    });
    ASSERT_TRUE(StartReplay(context, list));
    ASSERT_TRUE(WaitForPings(2 * kPings));
    records.store = nullptr;
    sounder.reset();

    // Each replayed file's times: its sentences were received 0.2 s before
    // their ping.
    std::vector<std::pair<FileTime, FileTime>> spans;
    for (const zv::recgen::SRecGenScene& scene : scenes)
        spans.emplace_back(zv::recgen::PingTime(scene, 0) - 10000000ULL, zv::recgen::PingTime(scene, kPings - 1));
    int outs[2] = {}, extracts[2] = {};
    std::vector<fs::path> products = FilesWith(dir.path / "rec", ".out");
    for (const fs::path& extract : FilesWith(dir.path / "rec", ".raw"))
        products.push_back(extract);
    for (const fs::path& product : products) {
        SCOPED_TRACE(product.filename().string());
        const SReplayedRecords read = ReadReplayedRecords(product, spans);
        EXPECT_TRUE(read.configurationFirst);
        EXPECT_EQ(read.skipped, 0u);
        ASSERT_FALSE(read.from.empty());
        const int f = read.from.front();
        ASSERT_TRUE(f == 0 || f == 1);
        EXPECT_EQ(read.from, std::vector<int>(read.from.size(), f));
        EXPECT_EQ(read.profiles, std::vector<std::string>{"3:" + zv::recgen::ProfileText(scenes[std::size_t(f)])});
        ++(product.extension() == ".out" ? outs : extracts)[f];
    }
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(outs[f], 1) << "out files of file " << f;
        EXPECT_EQ(extracts[f], 1) << "extracts of file " << f;
    }
}

}  // namespace
