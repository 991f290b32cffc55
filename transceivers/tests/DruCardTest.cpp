// The ISA card transceiver against the simulated card: the card's checks
// when it is made, its channels' power translation files, pings through the
// engine with the simulator installed as the card's driver, and the card
// thread's faults with the card driven as the trigger thread would.
#include "transceivers/DRU.h"

#include "base/AppIds.h"
#include "base/CommandTarget.h"
#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "engine/MultiPulse.h"
#include "platform/MessageBox.h"
#include "platform/TempMachine.h"
#include "sim/dru/DruSimulator.h"
#include "sounder/EchoSounder.h"
#include "testsupport/Wait.h"
#include "transceivers/TransceiverInstallation.h"

#include "sounder/tests/TestEchoSounderHost.h"
#include "transceivers/tests/DruDriverInstall.h"
#include "transceivers/tests/TestTransceiverOwner.h"
#include "transceivers/tests/TestTransceiverServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zv::test::WaitUntil;
namespace fs = std::filesystem;

constexpr const char* kName = "DRU T38/T200 DUAL";
// The card's blocks hold 240 high-frequency and 48 low-frequency samples
// every 1.2 ms.
constexpr double kHighInterval = 0.000005;
constexpr double kLowInterval = 0.000025;

// Short pauses; a read of the card's blocks waits as long as the
// product's does, since a busy machine may hold the card's driver off for
// a good part of a second while the card sends all the time.
UnitTimings Fast()
{
    UnitTimings t;
    t.druStartPauseMs = 0;
    t.druSettleMs = 10;
    t.druRestartPauseMs = 10;
    return t;
}

InstalledTransceiverInfo Info(WORD cardValue = 1)
{
    InstalledTransceiverInfo info;
    info.type = TransceiverType::DRU;
    info.cardValue = cardValue;
    info.channelCount = 2;
    info.transceiverId = kName;
    return info;
}

TransceiverChannelRecord Channel(int number, int kHz, const std::string& file)
{
    TransceiverChannelRecord c;
    c.channelNo = number;
    c.frequencyKHz = kHz;
    c.frequency = kHz * 1000.0;
    c.txPowerMax = 1000.0;
    c.description = "T" + std::to_string(kHz) + " " + std::to_string(kHz) + " kHz";
    c.powerTranslationFile = file;
    const double pulses[5] = {0.000256, 0.000512, 0.001024, 0.002048, 0.004096};
    for (int i = 0; i < 5; ++i) {
        c.pulseLength[i] = pulses[i];
        c.sampleInterval[i] = kHz == 200 ? kHighInterval : kLowInterval;
        c.gain[i] = 26.0;
    }
    return c;
}

std::vector<TransceiverChannelRecord> Channels()
{
    return {Channel(1, 38, "lf.tbl"), Channel(2, 200, "hf.tbl")};
}

void WriteTable(const fs::path& path, int lines, int illegalLine = 0)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= lines; ++i) {
        if (i == illegalLine)
            out << "-x\r\n";
        else
            out << static_cast<int>(2.5 * (i - 1)) - 12000 << "\r\n";
    }
}

// The simulated card in the test's process, serving the device of the
// test's machine.
class CRunningCard
{
public:
    explicit CRunningCard(CDruSimulator::Settings settings) : m_simulator(Prepared(std::move(settings)))
    {
        std::string error;
        EXPECT_TRUE(m_simulator.Start(error)) << error;
    }
    CDruCard& Card() { return m_simulator.Card(); }

private:
    static CDruSimulator::Settings Prepared(CDruSimulator::Settings s)
    {
        s.deviceFolder = CPaths::DeviceFolder();
        fs::create_directories(s.deviceFolder);
        return s;
    }
    CDruSimulator m_simulator;
};

int Count(const CTestTransceiverServices& services, unsigned id)
{
    const auto s = services.GetFed().status;
    return static_cast<int>(std::count(s.begin(), s.end(), id));
}

// The card made and driven ping by ping, as the trigger thread drives it.
struct Driven
{
    CTempMachine machine;
    CTestTransceiverServices services;
    CTestTransceiverOwner owner;
    std::unique_ptr<CRunningCard> card;
    std::unique_ptr<CDRU> unit;

    explicit Driven(CDruSimulator::Settings settings = {}, WORD cardValue = 1)
    {
        services.powerTranslationFolder = machine.DataRoot();
        card = std::make_unique<CRunningCard>(settings);
        unit = std::make_unique<CDRU>(Info(cardValue), Channels(), nullptr, services, services, Fast(), 0,
                                      services.powerTranslationFolder);
        unit->SetEchoSounder(&owner);
    }
    ~Driven() { unit.reset(); }
    void Ping(int timeLimit = 100000000, double range = 10.0)
    {
        for (int slot : {CDruIntake::kLow, CDruIntake::kHigh})
            unit->GetSlotChannel(slot)->RequestRange(range);
        RequestNextPingOnceAnswered(*unit);
        int shared = 0;
        unit->PrepareTrigger(shared, &timeLimit);
        std::int64_t d = 0;
        unit->StartPing(d);
        unit->Trigger(0);
    }
    // Pings until one comes whole: while the card restarts, each ping is
    // given up at once, and the next comes at the trigger thread's pace.
    bool PingWhole()
    {
        const int before = owner.pingTimes.load();
        const auto until = std::chrono::steady_clock::now() + zv::test::kWaitTimeout;
        while (std::chrono::steady_clock::now() < until) {
            const int released = owner.unlocks.load();
            Ping();
            if (!WaitUntil([&] { return owner.pingTimes.load() > before || owner.unlocks.load() > released; }))
                return false;
            if (owner.pingTimes.load() > before) {
                // The ping-data thread's turn: the channels close the ping.
                unit->ProcessPing(owner.lastPingTime.load());
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Making it

TEST(DruCard, TheCardsChecksWhenItIsMade)
{
    struct Case
    {
        const char* name;
        std::function<void(CDruSimulator::Settings&)> card;
        WORD cardValue;
        SounderModel model;
        CDRU::StartState state;
        unsigned status;  // 0: none
    };
    const Case cases[] = {
        {"a good card", [](auto&) {}, 1, SounderModel::QY310, CDRU::StartState::Running, 0},
        {"no card", [](auto& s) { s.noCard = true; }, 1, SounderModel::QY310, CDRU::StartState::NoCard,
         app::ids::DRU_NOT_FOUND},
        {"a card at another address", [](auto& s) { s.ioBase = 0x300; }, 1, SounderModel::QY310,
         CDRU::StartState::NoCard, app::ids::DRU_NOT_FOUND},
        {"another card than installed", [](auto& s) { s.cardId = 0x0005; }, 1, SounderModel::QY310,
         CDRU::StartState::WrongType, app::ids::DRU_WRONG_TYPE},
        {"a fishery card in a hydrographic model", [](auto& s) { s.cardId = 0x0004; }, 4, SounderModel::QY310,
         CDRU::StartState::WrongType, app::ids::DRU_WRONG_TYPE},
        {"a fishery card in a fishery model", [](auto& s) { s.cardId = 0x0004; }, 4, SounderModel::RM30,
         CDRU::StartState::Running, 0},
        {"any card under TOTAL", [](auto& s) { s.cardId = 0x0006; }, 6, SounderModel::TOTAL, CDRU::StartState::Running,
         0},
        {"a hardware error", [](auto& s) { s.hardwareError = true; }, 1, SounderModel::QY310, CDRU::StartState::Running,
         app::ids::DRU_HARDWARE_ERROR},
        {"a driver error", [](auto& s) { s.driverError = true; }, 1, SounderModel::QY310, CDRU::StartState::Running,
         app::ids::DRU_DRIVER_ERROR},
    };
    for (const Case& c : cases) {
        CTempMachine machine;
        CTestTransceiverServices services;
        services.model = c.model;
        CDruSimulator::Settings settings;
        c.card(settings);
        CRunningCard card(settings);
        CDRU unit(Info(c.cardValue), Channels(), nullptr, services, services, Fast(), 0, machine.DataRoot());
        EXPECT_EQ(unit.GetStartState(), c.state) << c.name;
        EXPECT_EQ(unit.IsCardThreadRunning(), c.state == CDRU::StartState::Running) << c.name;
        const auto status = services.GetFed().status;
        EXPECT_EQ(status, c.status ? std::vector<unsigned>{c.status} : std::vector<unsigned>{}) << c.name;
        EXPECT_EQ(unit.GetChannelCount(), c.state == CDRU::StartState::Running ? 2 : 0) << c.name;
        if (c.state == CDRU::StartState::Running) {
            EXPECT_TRUE(WaitUntil([&] { return card.Card().GetStarts() == 1; })) << c.name << ": the card started";
        }
    }

    // No driver at all: no card, and a sounder that starts the unit gets
    // each ping given up at once.
    CTempMachine machine;
    CTestTransceiverServices services;
    CTestTransceiverOwner owner;
    CDRU unit(Info(), Channels(), nullptr, services, services, Fast(), 0, "");
    unit.SetEchoSounder(&owner);
    EXPECT_EQ(unit.GetStartState(), CDRU::StartState::NoCard);
    std::int64_t d = -1;
    unit.Start(d);
    EXPECT_EQ(owner.unlocks.load(), 1);
    EXPECT_EQ(owner.skips.load(), 0) << "the other units' ping goes on";
    EXPECT_EQ(d, 0) << "and takes none of their time";
}

TEST(DruCard, ChannelsOnTheirDividersAndTheirPowerTranslationFiles)
{
    struct Case
    {
        const char* name;
        int lowLines, lowIllegal;
        int highLines, highIllegal;
        bool lowCalibrated, highCalibrated;
        std::vector<std::string> boxes;  // a piece of each box, in order
    };
    const Case cases[] = {
        {"both loaded", 4096, 0, 4096, 0, true, true, {}},
        {"a line short", 4095, 0, 4096, 0, false, true, {"Could not read 4096 lines.\n\nDRU Transceiver Low"}},
        {"an illegal value", 4096, 0, 4096, 300, true, false, {"Illegal value in line 300.\n\nDRU Transceiver High"}},
        {"no files", 0, 0, 0, 0, false, false, {"Could not open", "Could not open"}},
    };
    for (const Case& c : cases) {
        CTempMachine machine;
        fs::create_directories(machine.DataRoot());
        if (c.lowLines)
            WriteTable(fs::path(machine.DataRoot()) / "lf.tbl", c.lowLines, c.lowIllegal);
        if (c.highLines)
            WriteTable(fs::path(machine.DataRoot()) / "hf.tbl", c.highLines, c.highIllegal);
        ClearMessageBoxRecord();
        CTestTransceiverServices services;
        CRunningCard card({});
        CDRU unit(Info(), Channels(), nullptr, services, services, Fast(), 0, machine.DataRoot());
        EXPECT_EQ(unit.IsCalibrated(CDruIntake::kLow), c.lowCalibrated) << c.name;
        EXPECT_EQ(unit.IsCalibrated(CDruIntake::kHigh), c.highCalibrated) << c.name;
        const auto boxes = MessageBoxRecord();
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.name;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_NE(boxes[i].text.find(c.boxes[i]), std::string::npos) << c.name << ": " << boxes[i].text;

        CChannel* low = unit.GetSlotChannel(CDruIntake::kLow);
        CChannel* high = unit.GetSlotChannel(CDruIntake::kHigh);
        ASSERT_TRUE(low && high);
        EXPECT_NEAR(low->GetFrequency(), 14318180.0 / 188 * 0.5, 1e-6);
        EXPECT_NEAR(high->GetFrequency(), 14318180.0 / 36 * 0.5, 1e-6);
    }
}

// ---------------------------------------------------------------------------
// Through the engine

// The card's driver installed by the driver tool, as an operator installs
// it, and an engine on the card whose documents ask each ping for the range
// given.
struct CardSounder
{
    CTempMachine machine;
    CRegistrySupport reg;
    CTransceiverInstallation installation;
    CTestTransceiverServices services;
    CTestEchoSounderHost host;
    CDRU* unit = nullptr;
    std::atomic<int> pings{0};
    double range = 30.0;
    std::function<void()> eachPing;  // on the ping-data thread, as the documents are told
    std::string cardOptions;         // the simulator's, beside the file of its overrun
    std::unique_ptr<CEchoSounder> sounder = std::make_unique<CEchoSounder>();

    fs::path OverrunFile() const { return fs::path(machine.DataRoot()) / "card-overrun"; }
    // The blocks the card made that no one read in time, lost with their
    // counters: written before the blocks after them are read, so a gap seen
    // downstream is counted here by then.
    std::uint64_t Overrun() const
    {
        std::uint64_t n = 0;
        std::ifstream(OverrunFile()) >> n;
        return n;
    }

    bool Begin(int rateMode)
    {
        fs::create_directories(machine.DataRoot());
        const std::string options = cardOptions + " --overrun-file='" + OverrunFile().string() + "'";
        if (InstallDriver({"io=210", "dma=6", "irq=9"}, options) != CFenvoil::kExitDone ||
            !reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"))
            return false;
        installation.Initialize();
        HKEY key = installation.OpenChannelsKey();
        CTrList e;
        e.transceiverId = kName;
        e.channelNo = 1;
        e.type = TransceiverType::DRU;
        const std::string description = "card";
        e.FormatDescription(&description, e.type);
        installation.WriteChannelEntry(e, key);
        reg.CloseKey(key);

        host.createTransceiver = [this](TransceiverType type, int index, const InstalledTransceiverInfo&, HKEY) {
            std::unique_ptr<CTransceiver> t;
            if (type == TransceiverType::DRU) {
                auto u = std::make_unique<CDRU>(Info(), Channels(), nullptr, services, services, Fast(), index, "");
                unit = u.get();
                t = std::move(u);
            }
            return t;
        };
        host.documentsNotify = [this] {
            for (int slot : {CDruIntake::kLow, CDruIntake::kHigh})
                if (CChannel* c = unit ? unit->GetSlotChannel(slot) : nullptr)
                    c->RequestRange(range);
            if (eachPing)
                eachPing();
            ++pings;
        };
        CEchoSounder::Context c;
        c.host = &host;
        c.installation = &installation;
        c.workerStartDelayMs = 0;
        c.triggerDestination = "127.0.0.1";
        return sounder->Create({.context = c, .mode = CEchoSounder::kNormal, .rateMode = rateMode}) && unit &&
               unit->IsRunning();
    }
    ~CardSounder()
    {
        sounder.reset();
        reg.CloseRootKeys();
    }
};

TEST(DruEngine, FiftyPingsOfTwoChannelsFindTheSimulatorsBottom)
{
    CardSounder run;
    ASSERT_TRUE(run.Begin(CEchoSounder::kMaximumRate));
    CDRU* unit = run.unit;
    EXPECT_TRUE(WaitUntil([&] { return run.pings.load() >= 50; }, 60s)) << run.pings.load() << " pings";
    const CDRU::Counts counts = unit->GetConfigureCounts();
    EXPECT_EQ(counts[DruDebugDialogValues::kLowTotal], 188);
    EXPECT_EQ(counts[DruDebugDialogValues::kHighTotal], 36);
    // The simulator's bottoms, in its samples.
    const std::pair<int, unsigned> bottoms[] = {{CDruIntake::kLow, CDruCard::Settings{}.bottomSampleLow},
                                                {CDruIntake::kHigh, CDruCard::Settings{}.bottomSampleHigh}};
    for (const auto& [slot, sample] : bottoms) {
        CChannel* channel = unit->GetSlotChannel(slot);
        const double distance = channel->GetNextParameters().SampleDistance;
        const double expected = sample * distance;
        EXPECT_NEAR(channel->GetBottomDepth(), expected, 2.0 * distance) << "slot " << slot;
    }
    // Each ping the card made whole was handed on once, and nothing was
    // lost on the way.
    const std::uint64_t whole = unit->GetPingsCompleted();
    const std::uint64_t processed = static_cast<std::uint64_t>(run.pings.load());
    EXPECT_LE(processed, whole);
    EXPECT_LE(whole - processed, 2u);
    // The card thread held off the processor longer than the card keeps its
    // blocks finds their counters missing and says so, once a read at most;
    // with none lost it has nothing to say.
    const std::vector<unsigned> status = run.services.GetFed().status;
    const std::uint64_t overrun = run.Overrun();
    if (overrun == 0) {
        EXPECT_EQ(status, std::vector<unsigned>{});
    } else {
        const auto gaps =
            static_cast<std::uint64_t>(std::count(status.begin(), status.end(), app::ids::DRU_UNEXPECTED_DATA));
        EXPECT_LE(gaps, overrun) << overrun << " blocks lost";
        for (unsigned id : status)
            EXPECT_TRUE(id == app::ids::DRU_UNEXPECTED_DATA || id == app::ids::DRU_LOST_CONTACT) << id;
    }
}

// A card faster than its reader can follow loses the blocks it cannot keep:
// the count of them reaches the test, and the gap they leave in the
// counters is reported.
TEST(DruEngine, LastEdgesBlocksNoOneReadInTimeAreCountedAndTheirGapReported)
{
    CardSounder run;
    run.cardOptions = "--block-us=1 --queue-blocks=8";
    ASSERT_TRUE(run.Begin(CEchoSounder::kMaximumRate));
    ASSERT_TRUE(WaitUntil([&] { return Count(run.services, app::ids::DRU_UNEXPECTED_DATA) > 0; }, 60s));
    const int gaps = Count(run.services, app::ids::DRU_UNEXPECTED_DATA);
    EXPECT_GE(run.Overrun(), static_cast<std::uint64_t>(gaps));
}

// Multipulse on the card: the card reports its channels' depths, the
// first (the low-frequency channel's) locks the tracker on the card's
// bottom, the pings are paced at that bottom's two-way travel time, and
// each channel is handed the tracker's state.
TEST(DruEngine, MultipulseTracksTheCardsBottom)
{
    CardSounder run;
    // What the pings that found the tracker tracking saw, as the last ping
    // left it: its smoothed depth, the sounder's interval and the tracker
    // state each channel holds.
    struct Tracked
    {
        int pings = 0;
        double smoothed = 0.0;
        std::int64_t interval = 0;
        int lowState = 0, highState = 0;
    };
    std::mutex lock;
    Tracked tracked;
    run.eachPing = [&] {
        const CMultiPulse* tracker = run.sounder->GetMultiPulse();
        if (!tracker || tracker->GetState() != 1 || run.sounder->GetRateMode() != CEchoSounder::kInterval)
            return;
        std::lock_guard<std::mutex> guard(lock);
        ++tracked.pings;
        tracked.smoothed = tracker->GetSmoothedDepth();
        tracked.interval = run.sounder->GetInterval();
        tracked.lowState = run.unit->GetSlotChannel(CDruIntake::kLow)->GetTrackerState();
        tracked.highState = run.unit->GetSlotChannel(CDruIntake::kHigh)->GetTrackerState();
    };
    ASSERT_TRUE(run.Begin(CEchoSounder::kMultiPulse));
    ASSERT_TRUE(run.sounder->IsMultiPulse());
    const auto seen = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return tracked;
    };
    ASSERT_TRUE(WaitUntil([&] { return seen().pings >= 3; }, 60s)) << "tracking after " << run.pings.load() << " pings";

    const Tracked t = seen();
    const double distance = run.unit->GetSlotChannel(CDruIntake::kLow)->GetNextParameters().SampleDistance;
    const double bottom = CDruCard::Settings{}.bottomSampleLow * distance;
    EXPECT_NEAR(t.smoothed, bottom, 2.0 * distance) << "the low-frequency channel's bottom";
    const auto travel = [](double depth) { return 2.0 * depth / 1500.0 * 1e7; };
    EXPECT_NEAR(static_cast<double>(t.interval), travel(bottom), travel(2.0 * distance));
    EXPECT_EQ(t.lowState, 1);
    EXPECT_EQ(t.highState, 1);
}

// ---------------------------------------------------------------------------
// The card thread's faults

TEST(DruCardThread, CleanPingsFeedTheSensorsAndTheConfigureCommand)
{
    Driven d;
    ASSERT_TRUE(d.unit->IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return d.card->Card().GetStarts() == 1; }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(d.PingWhole()) << "ping " << i;
    EXPECT_EQ(d.owner.pingTimes.load(), 3) << "one release a ping, when it is whole";
    EXPECT_EQ(d.owner.unlocks.load(), 0);
    EXPECT_EQ(d.card->Card().GetTriggers(), 3u);
    EXPECT_EQ(d.card->Card().GetLastTrigger(), CDRU::kTrigger);
    // The installation's power: full share, and a 0.256 ms pulse.
    const std::array<BYTE, 6> sent = d.card->Card().GetConfiguration();
    EXPECT_EQ(sent,
              (std::array<BYTE, 6>{36, 35, CDRU::PulseCount(36, 0.000256), 188, 187, CDRU::PulseCount(188, 0.000256)}));
    CChannel::ParameterCopy copy;
    d.unit->GetSlotChannel(CDruIntake::kHigh)->GetChannelParameters(copy);
    EXPECT_EQ(copy.Power.size(), d.unit->Intake().Expected(CDruIntake::kHigh)) << "the samples the ping asked for";
    EXPECT_GT(copy.Power.size(), 2000u);

    const auto fed = d.services.GetFed();
    ASSERT_FALSE(fed.thermistorOhms.empty());
    EXPECT_DOUBLE_EQ(fed.thermistorOhms.back(), CDruIntake::ThermistorOhms(CDruCard::Settings{}.thermistorWord));
    ASSERT_FALSE(fed.analogMotion.empty());
    EXPECT_EQ(fed.analogMotion.back().heave, CDruIntake::MotionHundredths(CDruCard::Settings{}.motionWords[0]));
    EXPECT_TRUE(std::all_of(fed.thermistorUnits.begin(), fed.thermistorUnits.end(),
                            [](const std::string& n) { return n == kName; }));
    // No message but the gaps of blocks the card dropped while a busy
    // machine held its reader off, one a read at most.
    std::vector<unsigned> status = fed.status;
    EXPECT_LE(std::erase(status, app::ids::DRU_UNEXPECTED_DATA), d.card->Card().GetBlocksOverrun());
    EXPECT_EQ(status, std::vector<unsigned>{});

    // The debug dialog's counts go to the card at the next start, and its
    // alarm commands reach the card by a device handle of their own.
    DruDebugDialogValues values = d.unit->GetDebugValues();
    EXPECT_EQ(values.counts[DruDebugDialogValues::kHighTotal], 36);
    values.overrideCounters = true;
    values.counts = {30, 12, 40, 150, 60, 9};
    d.unit->SetDebugValues(values);
    ASSERT_TRUE(d.PingWhole());
    EXPECT_EQ(d.card->Card().GetConfiguration(), (std::array<BYTE, 6>{30, 12, 40, 150, 60, 9}));
    EXPECT_TRUE(d.unit->OnCommand(app::cmd::DRU_ALARM_ON));
    EXPECT_EQ(d.card->Card().GetAlarm(), 1);
    EXPECT_TRUE(d.unit->OnCommand(app::cmd::DRU_ALARM_OFF));
    EXPECT_EQ(d.card->Card().GetAlarm(), 0);
    app::CCmdUI ui;
    ui.id = app::cmd::DEBUG_DRU;
    EXPECT_TRUE(d.unit->OnUpdateCommand(ui));
    EXPECT_FALSE(ui.enabled) << "no one to show the dialog to";
}

TEST(DruCardThread, FaultsRestartTheCardAndPingingResumes)
{
    struct Case
    {
        const char* name;
        CDruCard::Fault fault;
        unsigned status;  // the status message the fault gives
        int restarts;
        bool skipped;  // the ping in hand was given up
    };
    const Case cases[] = {
        // Blocks lost: the rest of the ping would lie at the lost ones'
        // ranges, so it is passed over.
        {"counter jump", CDruCard::Fault::CounterJump, app::ids::DRU_UNEXPECTED_DATA, 0, true},
        {"bad block", CDruCard::Fault::BadBlock, app::ids::DRU_READ_WRITE_ERROR, 1, true},
        {"stall", CDruCard::Fault::Stall, app::ids::DRU_READ_WRITE_ERROR, 1, true},
        {"failed read", CDruCard::Fault::FailedRead, app::ids::DRU_READ_WRITE_ERROR, 1, true},
        {"failed write", CDruCard::Fault::FailedWrite, app::ids::DRU_READ_WRITE_ERROR, 1, true},
    };
    for (const Case& c : cases) {
        Driven d;
        ASSERT_TRUE(d.PingWhole()) << c.name;
        // At the next ping, so that the fault hits the ping in hand.
        d.card->Card().SetFault(c.fault, static_cast<unsigned>(d.card->Card().GetPings() + 1));
        const int before = d.owner.pingTimes.load();
        const int skips = d.owner.skips.load(), unlocks = d.owner.unlocks.load();
        d.Ping();
        ASSERT_TRUE(WaitUntil([&] { return d.owner.pingTimes.load() > before || d.owner.skips.load() > skips; }))
            << c.name;
        EXPECT_TRUE(WaitUntil([&] { return Count(d.services, c.status) >= 1; })) << c.name;
        EXPECT_EQ(d.owner.skips.load() - skips, c.skipped ? 1 : 0) << c.name;
        EXPECT_EQ(d.owner.unlocks.load() - unlocks, c.skipped ? 1 : 0) << c.name;
        ASSERT_TRUE(d.PingWhole()) << c.name << ": pinging resumes";
        EXPECT_EQ(d.unit->GetRestarts(), static_cast<std::uint64_t>(c.restarts)) << c.name;
        EXPECT_EQ(d.card->Card().GetStarts(), static_cast<std::uint64_t>(1 + c.restarts)) << c.name;
        // One message of the fault; beside it only the gaps of blocks the
        // card dropped while a busy machine held its reader off, one a read
        // at most.
        std::vector<unsigned> status = d.services.GetFed().status;
        const std::size_t gaps = std::erase(status, app::ids::DRU_UNEXPECTED_DATA);
        const std::size_t own = c.status == app::ids::DRU_UNEXPECTED_DATA ? 1 : 0;
        EXPECT_GE(gaps, own) << c.name;
        EXPECT_LE(gaps, own + d.card->Card().GetBlocksOverrun()) << c.name;
        EXPECT_EQ(status, own ? std::vector<unsigned>{} : std::vector<unsigned>{c.status}) << c.name << ": one message";
    }
}

// The samples of the last ping the channel of a slot closed.
std::size_t ClosedSamples(CDRU& unit, int slot)
{
    CChannel::ParameterCopy copy;
    unit.GetSlotChannel(slot)->GetChannelParameters(copy);
    return copy.Power.size();
}

// A ping that never starts loses the card: each ping asked of it is given
// up at once, while the card is still triggered, until it pings again. The
// ping it makes then, which no one awaited, is not left in its channels:
// the next ping they close holds its own samples only.
TEST(DruCardThread, APingThatNeverStartsLosesTheCardUntilItPingsAgainAndStoppingNeverHangs)
{
    {
        Driven d;
        ASSERT_TRUE(d.PingWhole());
        d.card->Card().SetFault(CDruCard::Fault::IgnoredTrigger);
        // A time limit of 1 ms: the blocks that follow are past it.
        d.Ping(10000);
        ASSERT_TRUE(WaitUntil([&] { return d.owner.unlocks.load() == 1; }));
        EXPECT_EQ(d.owner.skips.load(), 0) << "a ping that never started is not passed over half way";
        EXPECT_EQ(Count(d.services, app::ids::DRU_LOST_CONTACT), 1);
        EXPECT_TRUE(d.unit->IsLost());
        const std::uint64_t made = d.unit->GetPingsCompleted();
        d.Ping();
        EXPECT_EQ(d.owner.unlocks.load(), 2) << "lost, the card gives the ping up at once";
        ASSERT_TRUE(WaitUntil([&] { return d.unit->GetPingsCompleted() > made; })) << "triggered all the same";
        EXPECT_FALSE(d.unit->IsLost()) << "back with its ping";
        EXPECT_EQ(d.owner.pingTimes.load(), 1) << "the ping no one awaited is not handed over";
        ASSERT_TRUE(d.PingWhole()) << "the next ping comes";
        for (int slot : {CDruIntake::kLow, CDruIntake::kHigh})
            EXPECT_EQ(ClosedSamples(*d.unit, slot), d.unit->Intake().Expected(slot)) << "slot " << slot;
        EXPECT_EQ(d.unit->GetRestarts(), 0u);
    }
    // The card stalls and the unit goes while its read waits for blocks that
    // never come: the read ends, the threads are joined and the card is
    // stopped.
    UnitTimings slow = Fast();
    slow.druReadTimeoutMs = 60000;
    CTempMachine machine;
    CTestTransceiverServices services;
    CTestTransceiverOwner owner;
    CRunningCard card({});
    auto unit = std::make_unique<CDRU>(Info(), Channels(), nullptr, services, services, slow, 0, "");
    unit->SetEchoSounder(&owner);
    card.Card().SetFault(CDruCard::Fault::Stall);
    int shared = 0;
    int limit = 100000000;
    unit->PrepareTrigger(shared, &limit);
    std::int64_t duration = 0;
    unit->Start(duration);
    unit->Trigger(0);
    ASSERT_TRUE(WaitUntil([&] { return card.Card().IsStalled(); }));
    unit.reset();
    EXPECT_EQ(card.Card().GetStops(), 1u);
    EXPECT_EQ(owner.skips.load(), 1) << "the ping awaited is given up";
}

// A card whose driver goes cannot be restarted: its thread ends and the
// card is lost for good, giving each ping asked of it up at once.
TEST(DruCardThread, ACardWhoseDriverGoesIsLostForGood)
{
    Driven d;
    ASSERT_TRUE(d.PingWhole());
    d.card.reset();
    ASSERT_TRUE(WaitUntil([&] { return !d.unit->IsCardThreadRunning(); }));
    EXPECT_GE(Count(d.services, app::ids::DRU_READ_WRITE_ERROR), 1);
    EXPECT_TRUE(d.unit->IsLost());
    const int before = d.owner.unlocks.load();
    d.Ping();
    EXPECT_EQ(d.owner.unlocks.load(), before + 1);
    EXPECT_EQ(d.owner.pingTimes.load(), 1);
}
