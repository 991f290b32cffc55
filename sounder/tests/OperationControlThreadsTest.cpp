/*
 * Tests of the operation-control queue and its saved state, run against a message window that
 * hands operation and execute commands to a COperationControl and logs every other message it
 * receives. Host hooks record what each command did and whether the queue was still busy then, so
 * the order of entries in the call log shows the order in which queued commands ran. Other tests
 * build and parse the fixed-size state record, mix it with registry values, and drive the
 * "Operation..." dialog through a test host. Sounders are built from test transceivers. Every test
 * ends after its pumped messages have drained.
 */
#include "sounder/OperationControl.h"
#include "sounder/tests/TestEchoSounderHost.h"
#include "sounder/tests/TestOperationHost.h"

#include "base/EchosounderError.h"
#include "engine/Channel.h"
#include "platform/TempHives.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/tests/TestTransceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Thrown by the fatal-error handler set in SetUp, so a fatal report ends the call that raised it
// and can be caught by Fatal().
struct FatalReported
{
    std::string text;
};

// Fixture that wires one COperationControl to a message window, a test host, a temporary registry
// hive and a temporary program folder for the transceiver list and the state file.
class OperationControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(reg.OpenRootKeys("Zelvar\\EchoSounder\\QY310\\1.0\\"));
        installation.Initialize();
        folder = std::filesystem::path(hives.Folder()) / "program";
        std::filesystem::create_directories(folder);
        // Operation and execute commands go to the control under test; every other message is
        // logged, which is how the tests see what the control posted to the main window.
        window = CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == app::WM_ES_OPERATIONCOMMAND || msg == app::WM_ES_EXECUTECOMMAND) {
                const LRESULT result = op.HandleMessage(msg, w, l);
                // The hook runs only after a posted operation command has been handled. Execute
                // commands do not trigger it.
                if (msg == app::WM_ES_OPERATIONCOMMAND && afterQueued)
                    afterQueued();
                return result;
            }
            if (msg == kMeanwhile) {
                Note("served meanwhile");
                return 0;
            }
            // Entries read "message <msg> <wParam>". The expected logs below are written in this
            // form, for example "message 273 77".
            log.Add("message " + std::to_string(msg) + " " + std::to_string(w));
            return 0;
        });
        SetMainWindow(window);
        // Turns a fatal report into an exception, so a test survives the report and can check its
        // text.
        SetFatalErrorHandler([](const std::string& text) { throw FatalReported{text}; });

        // These hooks stand in for the layout, sensor and status-bar work a command does, and each
        // one records through Note.
        auto& h = host;
        h.deleteLayout = [this] { Note("delete layout"); };
        h.createLayout = [this](const std::array<COperationControl::ChannelDisplay, 8>& d, int) {
            displays = d;
            Note("create layout");
            return true;
        };
        h.closeSensors = [this] { Note("close sensors"); };
        h.statusBarModel = [this](SounderModel) { Note("model"); };
        op.SetHost(&h);
        op.SetTrListPath(folder.string());
        op.SetSerializePath(folder.string());
        op.SetModel(SounderModel::QY310);
        CEchoSounder::Context c;
        c.installation = &installation;
        c.workerStartDelayMs = 0;
        c.host = &sounderHost;
        // Each installed transceiver becomes a test transceiver named by its id and carrying its
        // channel count, so the sounder can start without hardware.
        sounderHost.createTransceiver = [](TransceiverType, int index, const InstalledTransceiverInfo& info, HKEY) {
            CTestTransceiver::Options o;
            o.name = info.transceiverId;
            o.channels = info.channelCount;
            return std::unique_ptr<CTransceiver>(std::make_unique<CTestTransceiver>(o));
        };
        op.SetEchoSounderContext(c);
    }
    void TearDown() override
    {
        // The handler and the main window are cleared before the window is destroyed.
        SetFatalErrorHandler(nullptr);
        SetMainWindow(0);
        DestroyWindow(window);
        reg.CloseRootKeys();
    }
    // Notes what a command did, and that it ran while the queue was busy.
    void Note(const std::string& what)
    {
        log.Add(what);
        // An extra "NOT BUSY" entry makes an exact log comparison fail, so every test with an
        // exact log also checks that the command ran inside the busy period.
        if (!op.IsBusy())
            log.Add("NOT BUSY during " + what);
    }
    // Pumps messages for up to ten seconds until the log holds at least the given number of
    // entries and the queue is idle. It returns false on timeout.
    bool Drain(std::size_t entries)
    {
        return PumpUntil([&] { return log.Size() >= entries && !op.IsBusy(); }, 10s);
    }
    // Writes one channel entry per channel, numbered from 1, to the installation's channel key.
    // The descriptions read "<id> <channel>", and a later test reads them back as long channel
    // IDs.
    void Install(const std::string& id, int channels)
    {
        HKEY key = installation.OpenChannelsKey();
        for (int ch = 1; ch <= channels; ++ch) {
            CTrList e;
            e.transceiverId = id;
            e.channelNo = ch;
            const std::string description = id + " " + std::to_string(ch);
            e.FormatDescription(&description, TransceiverType::HXU);
            installation.WriteChannelEntry(e, key);
        }
        reg.CloseKey(key);
    }
    // Passes only if the call raises a fatal report whose text contains the expected words. A call
    // that returns normally is recorded as a failure.
    void Fatal(const std::function<void()>& f, const std::string& expected)
    {
        try {
            f();
            ADD_FAILURE() << "no fatal report, expected " << expected;
        } catch (const FatalReported& r) {
            EXPECT_NE(r.text.find(expected), std::string::npos) << r.text;
        }
    }

    // A message that comes while a command waits.
    static constexpr UINT kMeanwhile = WM_USER + 1;
    // Run right after a posted operation command was handled.
    std::function<void()> afterQueued;
    CTempHives hives;
    CRegistrySupport reg;
    CTransceiverInstallation installation;
    std::filesystem::path folder;
    HWND window = 0;
    CCallLog log;
    std::array<COperationControl::ChannelDisplay, 8> displays{};
    CTestOperationHost host;
    CTestEchoSounderHost sounderHost;
    COperationControl op;
};

}  // namespace

// Four commands are posted before any has run, and one more is posted from inside a running
// command; the log must show each command's steps unbroken and in posting order.
TEST_F(OperationControl, CommandsRunOneAtATimeInTheOrderPosted)
{
    op.Init();
    auto& h = host;
    // A fresh host drops the fixture's hooks, createLayout among them, so only the three hooks set
    // below record anything.
    h = CTestOperationHost{};
    bool again = true;
    h.deleteLayout = [&] { Note("delete layout"); };
    h.closeSensors = [&] {
        Note("close sensors");
        // Posted while a command runs: it waits behind those already queued.
        if (again)
            COperationControl::PostCommand4006();
        // Clearing the flag keeps the second run of close sensors, from a later command, from
        // posting 0x4006 again.
        again = false;
    };
    h.statusBarModel = [&](SounderModel) { Note("model"); };
    op.SetHost(&h);
    PostMessage(window, app::WM_ES_OPERATIONCOMMAND, app::OC_DELETE_LAYOUT, 0);
    COperationControl::PostCommand4003();
    COperationControl::PostCommand(77);
    PostMessage(window, app::WM_ES_OPERATIONCOMMAND, app::OC_DELETE_LAYOUT, 0);
    // 9 is the length of the expected log below, so the drain ends once the last command has
    // logged its steps.
    ASSERT_TRUE(Drain(9));
    // 0x4006 comes last even though it was posted during 0x4003, before 77 and the second 0x4001
    // had run; those two were already waiting in the queue.
    const std::vector<std::string> expected = {
        "delete layout",                    // 0x4001
        "delete layout",  "close sensors",  // 0x4003
        "delete layout",  "model",
        "message 273 77",  // 0x4000, then its menu command
        "delete layout",   // 0x4001
        "delete layout",  "message " + std::to_string(app::WM_ES_SHOWCHANNELSTATUS) + " 0",  // 0x4006
    };
    EXPECT_EQ(log.Entries(), expected);
}

class OperationControlLastParts : public OperationControl
{};

// A queued command waits on a timer, not in a sleep: the display timer is
// stopped at once, the thread goes on serving what comes meanwhile, and the
// command runs after that, busy throughout.
TEST_F(OperationControlLastParts, AQueuedCommandWaitsWhileTheThreadGoesOnServing)
{
    op.Init();
    host.stopPingTimer = [this] { Note("ping timer stopped"); };
    // Each time a posted operation command is handled, a kMeanwhile message is posted. Its "served
    // meanwhile" entry must land between stopping the timer and running the command.
    afterQueued = [this] { PostMessage(window, kMeanwhile, 0, 0); };
    PostMessage(window, app::WM_ES_OPERATIONCOMMAND, app::OC_DELETE_LAYOUT, 0);
    ASSERT_TRUE(Drain(3));
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"ping timer stopped", "served meanwhile", "delete layout"}));
}

// Codes outside the known set are rejected both when queued and when executed directly, and a
// second Init is fatal.
TEST_F(OperationControl, IllegalCodesAreFatal)
{
    op.Init();
    // 0x3FFF lies just below the range, 0x4008 and 0x4009 just above it for queueing, and 0 is
    // never valid.
    for (UINT code : {0x3FFFu, 0x4008u, 0x4009u, 0u})
        Fatal([&] { op.QueueCommand(code, 0); }, "Illegal Operation Control Command (" + std::to_string(code) + ")");
    Fatal([&] { op.ExecuteCommand(0x4009, 0); }, "Illegal Operation Control Command (16393)");
    // The executor itself knows 0x4008: delete, then restart.
    op.ExecuteCommand(app::OC_DELETE_AND_RESTART, 0);
    // The first entry is not checked; entries 1 and 2 show the queued restart running after the
    // replay buttons are hidden.
    ASSERT_TRUE(PumpUntil([&] { return log.Size() >= 3; }, 5s));
    // The restart is queued and runs after the replay bar is hidden.
    EXPECT_EQ(log.Entries()[1], "message " + std::to_string(app::WM_ES_HIDEREPLAYBUTTONS) + " 0");
    EXPECT_EQ(log.Entries()[2], "delete layout");
    // Init has already run at the top of this test, so this call must report a fatal error.
    Fatal([&] { op.Init(); }, "Operation Control initialized twice");
}

// Checks the byte offsets of the state record field by field, then checks that parsing accepts
// only a record of exactly the right size.
TEST_F(OperationControl, StateFileLayout)
{
    COperationControl::Settings s;
    s.enumSpeed = 2;
    s.PingInterval = 2.5;
    s.enumNormalTrig = 0x2001;
    s.enumNormalSequence = 1;
    s.bSaveHistory = 1;
    s.iSequence = 7;
    s.enumViewArrangement = 3;
    // The first display has short and long IDs that fit their slots.
    s.displays[0] = {1, 1, "38", "DRU 38 kHz"};
    // The second display's IDs are longer than their slots, to show that they are cut to 19 and 99
    // characters, leaving room for the terminating zero.
    s.displays[1] = {1, 0, std::string(30, 'S'), std::string(150, 'L')};
    s.HBX = 5;
    s.sSimplePingerLongChannelID = "pinger";
    s.SimplePingerInterval = 3.0;
    s.SimplePingerPulselength = 12.0;
    s.SimplePinger = 1;
    const auto r = COperationControl::BuildRecord(s);
    // 1304 bytes = 40 header bytes + 8 displays of 128 bytes (1024) + 8 bytes for HBX + 208 bytes
    // for the pinger channel ID + 8 + 8 + 8 for the pinger interval, pulse length and flag.
    ASSERT_EQ(r.size(), 1304u);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, &r[at], 4);
        return v;
    };
    auto f64 = [&](std::size_t at) {
        double v;
        std::memcpy(&v, &r[at], 8);
        return v;
    };
    auto text = [&](std::size_t at) { return std::string(reinterpret_cast<const char*>(&r[at])); };
    EXPECT_EQ(u32(0), 2u);
    EXPECT_EQ(f64(8), 2.5);
    EXPECT_EQ(u32(16), 0x2001u);
    EXPECT_EQ(u32(32), 7u);
    EXPECT_EQ(u32(36), 3u);
    // Display 0 starts at 40: its exists flag, then a 20-byte short ID at 48 and a 100-byte long
    // ID at 68, ending at 168.
    EXPECT_EQ(u32(40), 1u);
    EXPECT_EQ(text(48), "38");
    EXPECT_EQ(text(68), "DRU 38 kHz");
    // Display 1 starts at 168 = 40 + 128. Its second field, set to 0 above, is at 172.
    EXPECT_EQ(u32(168 + 4), 0u);
    EXPECT_EQ(text(176), std::string(19, 'S'));
    EXPECT_EQ(text(196), std::string(99, 'L'));
    // HBX is set to 5, yet the u32 at 1064 (40 + 8·128) must read 1.
    EXPECT_EQ(u32(1064), 1u) << "HBX is stored as 0 or 1";
    // The pinger channel ID fills 1072 to 1280, followed by the two doubles and the flag that ends
    // at 1304.
    EXPECT_EQ(text(1072), "pinger");
    EXPECT_EQ(f64(1280), 3.0);
    EXPECT_EQ(f64(1288), 12.0);
    EXPECT_EQ(u32(1296), 1u);

    COperationControl::Settings back;
    ASSERT_TRUE(COperationControl::ParseRecord(r, back));
    // The parsed long ID keeps the 99 characters that survived the cut.
    EXPECT_EQ(back.displays[1].sLongChannelID, std::string(99, 'L'));
    EXPECT_EQ(back.SimplePingerPulselength, 12.0);
    // One byte short and 1400 bytes are both rejected, so only a record of exactly 1304 bytes
    // parses.
    auto shorter = r;
    shorter.pop_back();
    EXPECT_FALSE(COperationControl::ParseRecord(shorter, back));
    shorter.resize(1400);
    EXPECT_FALSE(COperationControl::ParseRecord(shorter, back));
}

// Init merges two sources: registry values win, the file fills in values the registry lacks, and
// the normal sequence flag is cleared whichever source set it.
TEST_F(OperationControl, RegistryOverridesTheFileAndSequencesDoNotSurvive)
{
    COperationControl::Settings s;
    s.enumSpeed = 2;
    s.PingInterval = 2.5;
    s.enumNormalSequence = 1;
    s.iSequence = 4;
    const auto record = COperationControl::BuildRecord(s);
    // The state file is written directly under the name Init reads.
    std::ofstream(folder / "OperationControl.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    // The last argument lets OpenKey create the key if it does not exist yet.
    HKEY normal = reg.OpenKey(CRegistrySupport::UserRootKey(), "OperationControl\\Normal", TRUE);
    reg.SetDword(normal, "", "enumSpeed", 1);
    reg.SetDword(normal, "", "enumNormalSequence", 1);
    op.Init();
    EXPECT_EQ(op.NormalBlock().enumSpeed, 1) << "the registry value stands";
    EXPECT_EQ(op.NormalBlock().PingInterval, 2.5) << "the file gives what the registry lacks";
    EXPECT_EQ(op.NormalBlock().iSequence, 4);
    // Both the file and the registry hold 1, but the loaded block holds 0.
    EXPECT_EQ(op.NormalBlock().enumNormalSequence, 0);
    double written = 0.0;
    // Init has written the file's PingInterval back into the registry, where it was missing
    // before.
    EXPECT_TRUE(reg.GetDouble(normal, "", "PingInterval", written, FALSE));
    EXPECT_EQ(written, 2.5);
    reg.CloseKey(normal);

    op.WriteState();
    // WriteState writes a whole record, which is the 1304 bytes checked in StateFileLayout.
    EXPECT_EQ(std::filesystem::file_size(folder / "OperationControl.sav"), 1304u);
}

// Rates and times that no dialog gives, from a hand-edited hive or a damaged
// file, are passed over: what stood before them is kept, and Play hands the
// sounder an interval it can count.
TEST_F(OperationControl, StoredValuesTheDialogRefusesArePassedOver)
{
    // The file holds valid values; the registry entries below are each out of range or not a
    // number, so the loaded block must show the file's values.
    COperationControl::Settings s;
    s.enumSpeed = 2;
    s.PingInterval = 2.5;
    s.SimplePingerInterval = 3.0;
    s.SimplePingerPulselength = 20.0;
    const auto write = [&](const COperationControl::Settings& block) {
        const auto record = COperationControl::BuildRecord(block);
        std::ofstream(folder / "OperationControl.sav", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    };
    write(s);
    HKEY normal = reg.OpenKey(CRegistrySupport::UserRootKey(), "OperationControl\\Normal", TRUE);
    // 0xFFFFFFFF is not a valid rate, and the three strings are NaN, infinity and a negative time.
    reg.SetDword(normal, "", "enumSpeed", 0xFFFFFFFF);
    reg.SetString(normal, "", "PingInterval", "nan");
    reg.SetString(normal, "", "SimplePingerInterval", "inf");
    reg.SetString(normal, "", "SimplePingerPulselength", "-1");
    Install("UNIT", 1);
    op.Init();
    EXPECT_EQ(op.NormalBlock().enumSpeed, 2);
    EXPECT_EQ(op.NormalBlock().PingInterval, 2.5);
    EXPECT_EQ(op.NormalBlock().SimplePingerInterval, 3.0);
    EXPECT_EQ(op.NormalBlock().SimplePingerPulselength, 20.0);

    // With the kept 2.5 s interval, Play must set the sounder's interval to 25000000, which is 2.5
    // × 10^7.
    COperationControl::PostRestart();
    ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() != nullptr && !op.IsBusy(); }, 10s));
    op.OnCommand(app::cmd::PLAY);
    EXPECT_EQ(op.GetEchoSounder()->GetInterval(), 25000000);
    // Command 0 stops the sounder. The wait ends once the sounder is gone and the queue is idle,
    // so the next part starts from a stopped state.
    COperationControl::PostCommand(0);
    ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() == nullptr && !op.IsBusy(); }, 10s));

    // The file's own values, where the hive has none.
    COperationControl::Settings broken;
    // A file holding a rate of 9, a huge interval, a NaN and a negative infinity parses
    // successfully, but every one of these fields comes back as a default-constructed Settings
    // value.
    broken.enumSpeed = 9;
    broken.PingInterval = 1e300;
    broken.SimplePingerInterval = std::numeric_limits<double>::quiet_NaN();
    broken.SimplePingerPulselength = -std::numeric_limits<double>::infinity();
    COperationControl::Settings read;
    ASSERT_TRUE(COperationControl::ParseRecord(COperationControl::BuildRecord(broken), read));
    const COperationControl::Settings defaults;
    EXPECT_EQ(read.enumSpeed, defaults.enumSpeed);
    EXPECT_EQ(read.PingInterval, defaults.PingInterval);
    EXPECT_EQ(read.SimplePingerInterval, defaults.SimplePingerInterval);
    EXPECT_EQ(read.SimplePingerPulselength, defaults.SimplePingerPulselength);
    reg.CloseKey(normal);
}

// A sounder started in interval mode, at program start or by a restart from
// "Operation...", pings at the interval in force from the first ping on.
TEST_F(OperationControl, ASounderStartedInIntervalModePingsAtTheIntervalInForce)
{
    // The rate mode and interval come only from the file here; the sounder must report both as
    // soon as it exists, before any Play.
    COperationControl::Settings s;
    s.enumSpeed = CEchoSounder::kInterval;
    s.PingInterval = 2.5;
    const auto record = COperationControl::BuildRecord(s);
    std::ofstream(folder / "OperationControl.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    Install("UNIT", 1);
    op.Init();
    COperationControl::PostRestart();
    ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() != nullptr && !op.IsBusy(); }, 10s));
    EXPECT_EQ(op.GetEchoSounder()->GetRateMode(), CEchoSounder::kInterval);
    // 2.5 s appears as 25000000, the same scaling as in the Play test above.
    EXPECT_EQ(op.GetEchoSounder()->GetInterval(), 25000000);
    COperationControl::PostCommand(0);
    ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() == nullptr && !op.IsBusy(); }, 10s));
}

// Settings that cannot be written at the close are reported, never passed
// off as saved: an alarm, and the event log with the path and the cause.
TEST_F(OperationControl, StateThatCannotBeWrittenIsReported)
{
    // The event log path is passed through an environment variable and is removed at the end of
    // the test.
    const std::string events = (std::filesystem::path(hives.Folder()) / "events.log").string();
    setenv("ZELVAR_EVENTLOG_FILE", events.c_str(), 1);
    op.Init();
    // Where the file is written first stands a folder (a read-only folder
    // does not stop a test run by root).
    std::filesystem::create_directories(folder / "OperationControl.sav.new" / "in the way");
    // Close tries to save through the ".new" path. The directory standing there makes the write
    // fail, and the failure has to show up in two places.
    op.Close();
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const auto& e : log.Entries())
                if (e == "message " + std::to_string(app::WM_ES_STATUSMESSAGE) + " " +
                             std::to_string(app::ids::SETTINGS_NOT_SAVED))
                    return true;
            return false;
        },
        10s))
        << "an alarm";
    std::ifstream in(events);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The event log line names the ".new" path and the system's error text.
    EXPECT_NE(text.find("Settings not saved: " + (folder / "OperationControl.sav.new").string() + ": Is a directory"),
              std::string::npos)
        << text;
    // The failed save leaves no state file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "OperationControl.sav"));
    unsetenv("ZELVAR_EVENTLOG_FILE");
}

// A state file of the wrong size is ignored as a whole: not even its first field is read.
TEST_F(OperationControl, FileOfAnotherSizeIsNotRead)
{
    COperationControl::Settings s;
    s.enumSpeed = 2;
    auto record = COperationControl::BuildRecord(s);
    // Cutting the record to 1000 bytes keeps its leading enumSpeed of 2, yet the loaded value
    // stays 0.
    record.resize(1000);
    std::ofstream(folder / "OperationControl.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    op.Init();
    EXPECT_EQ(op.NormalBlock().enumSpeed, 0);
}

// Factory settings delete only the saved-settings files that match exactly, clear the stored
// operation keys and the normal block, and then queue a restart.
TEST_F(OperationControl, FactorySettingsRemoveOnlyTheSavedSettingsFiles)
{
    op.Init();
    const auto settings = std::filesystem::path(op.GetSettingsFolder());
    std::filesystem::create_directories(settings);
    // Files starting with "Normal ", "Replay " or "User " and ending in ".ser" are removed,
    // including names containing quotes, semicolons and $( ).
    const std::vector<std::string> removed = {"Normal a.ser", "Replay b.ser", "User c.ser",
                                              "Normal \"; touch pwned; \".ser", "Normal $(touch pwned2).ser"};
    // These files are kept: one without a prefix, one with another extension, and one whose prefix
    // differs only in letter case.
    const std::vector<std::string> kept = {"Other.ser", "Normal keep.txt", "normal lower.ser"};
    for (const auto& n : removed)
        std::ofstream(settings / n) << "x";
    for (const auto& n : kept)
        std::ofstream(settings / n) << "x";
    // A key under Operation\Normal that must be gone after the reset.
    HKEY op1 = reg.OpenKey(CRegistrySupport::UserRootKey(), "OperationControl\\Operation\\Normal\\Stale", TRUE);
    reg.CloseKey(op1);
    op.NormalBlock().enumSpeed = 2;

    // Executed directly, not queued, so the files and the key are already removed when this call
    // returns.
    op.ExecuteCommand(app::OC_FACTORY_SETTINGS, 0);
    for (const auto& n : removed)
        EXPECT_FALSE(std::filesystem::exists(settings / n)) << n;
    for (const auto& n : kept)
        EXPECT_TRUE(std::filesystem::exists(settings / n)) << n;
    // No file with these names may appear in the settings folder or in the working folder, so the
    // odd names were handled as names and nothing in them was run.
    for (const char* n : {"pwned", "pwned2"}) {
        EXPECT_FALSE(std::filesystem::exists(settings / n));
        EXPECT_FALSE(std::filesystem::exists(n));
    }
    EXPECT_EQ(op.NormalBlock().enumSpeed, 0);
    HKEY stale = nullptr;
    EXPECT_NE(RegOpenKeyEx(CRegistrySupport::UserRootKey(), "OperationControl\\Operation\\Normal\\Stale", 0, KEY_READ,
                           &stale),
              ERROR_SUCCESS);
    // As with OC_DELETE_AND_RESTART, entries 1 and 2 show the queued restart.
    ASSERT_TRUE(PumpUntil([&] { return log.Size() >= 3; }, 5s));
    EXPECT_EQ(log.Entries()[1], "message " + std::to_string(app::WM_ES_HIDEREPLAYBUTTONS) + " 0");
    EXPECT_EQ(log.Entries()[2], "delete layout") << "the restart ran";
}

TEST_F(OperationControl, ReplayWithoutFilesStartsNothing)
{
    op.Init();
    CReplayFileList empty;
    // An empty list and a null list must both end without a sounder and without building a layout.
    COperationControl::PostStartWithFiles(&empty);
    COperationControl::PostStartWithFiles(nullptr);
    // Four entries is enough for both start attempts to have finished.
    ASSERT_TRUE(PumpUntil([&] { return log.Size() >= 4 && !op.IsBusy(); }, 5s));
    EXPECT_EQ(op.GetEchoSounder(), nullptr);
    for (const auto& e : log.Entries())
        EXPECT_NE(e, "create layout");
}

TEST_F(OperationControl, NormalStartRebuildsTheDisplaysFromTheChannels)
{
    Install("UNIT", 2);
    op.Init();
    // Stale displays in the normal block, one naming a channel that no longer exists and one in
    // slot 5, must be replaced from the two installed channels.
    op.NormalBlock().displays[0] = {1, 1, "old", "a channel that is gone"};
    op.NormalBlock().displays[5] = {1, 1, "x", "y"};
    COperationControl::PostRestart();
    ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() != nullptr && !op.IsBusy(); }, 10s));
    ASSERT_EQ(op.GetEchoSounder()->GetChannelCount(), 2);
    // The layout is built after the sounder exists, so this waits for createLayout to record a
    // display.
    ASSERT_TRUE(PumpUntil([&] { return displays[0].bExists == 1; }, 5s));
    EXPECT_EQ(displays[0].sLongChannelID, "UNIT 1");
    EXPECT_EQ(displays[1].sLongChannelID, "UNIT 2");
    // The long ID is the channel description written by Install; the short ID drops the space.
    EXPECT_EQ(displays[1].sShortChannelID, "UNIT2");
    EXPECT_EQ(displays[5].bExists, 0);
    // The rebuilt displays are also stored back into the normal block.
    EXPECT_EQ(op.NormalBlock().displays[1].sLongChannelID, "UNIT 2");
    EXPECT_EQ(op.GetMode(), CEchoSounder::kNormal);

    COperationControl::PostCommand(0);
    ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() == nullptr && !op.IsBusy(); }, 10s));
}

TEST_F(OperationControl, ChosenFolderBecomesTheProfile)
{
    struct Case
    {
        const char* chosen;
        const char* profile;
    };
    // A trailing slash makes no difference; "Default" and the settings root itself both map to the
    // empty profile.
    const Case cases[] = {
        {"/p/Settings/Survey", "Survey"},
        {"/p/Settings/Survey/", "Survey"},
        {"/p/Settings/Default", ""},
        {"/p/Settings", ""},
        {"/p/Settings/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COperationControl::ProfileFromFolder("/p/Settings/", c.chosen), c.profile) << c.chosen;

    op.Init();
    std::string stored = "unchanged";
    auto& h = host;
    // A fresh host; its status-bar hook logs "stopped", so the stop shows up in the log.
    h = CTestOperationHost{};
    h.setProfile = [&](const std::string& p) { stored = p; };
    h.statusBarModel = [&](SounderModel) { log.Add("stopped"); };
    op.SetHost(&h);
    // Selecting a folder under Settings stores its last component as the profile and writes the
    // state file before this call returns.
    op.SelectUserProfile((folder / "Settings" / "Trawl").string());
    EXPECT_EQ(stored, "Trawl");
    EXPECT_TRUE(std::filesystem::exists(folder / "OperationControl.sav"));
    // The stop follows with the command that starts the sounder again.
    ASSERT_TRUE(PumpUntil([&] { return log.Size() >= 3; }, 5s));
    EXPECT_EQ(log.Entries()[0], "message " + std::to_string(app::WM_ES_UPDATETITLE) + " 0");
    EXPECT_EQ(log.Entries()[1], "stopped");
    // The log shows the title update, then the stop, then a menu command (273) with ID 32858.
    EXPECT_EQ(log.Entries()[2], "message 273 32858");
}

namespace {

// "Operation..." against a sounder of test units (normal operation) or of a
// test unit standing in for replay; the dialog is the test's function.
class OperationDialog : public OperationControl
{
protected:
    // Wraps the fixture's transceiver factory so that every sounder started is counted, and adds a
    // replay factory that fails when the first file is missing.
    void SetUp() override
    {
        OperationControl::SetUp();
        // The fixture's factory is copied into the new lambda, which forwards to it after
        // counting.
        const auto unit = sounderHost.createTransceiver;
        sounderHost.createTransceiver = [this, unit](TransceiverType t, int index, const InstalledTransceiverInfo& info,
                                                     HKEY key) {
            ++started;
            return unit(t, index, info, key);
        };
        // The replay unit counts toward started and records its first file, so a test can tell
        // which list a restart used.
        sounderHost.createReplay = [this](const CReplayFileList* files, HKEY) -> std::unique_ptr<CTransceiver> {
            // As replay: a file that cannot be opened starts nothing.
            if (!files || files->IsEmpty() || !std::filesystem::exists(files->GetFileName(0)))
                return nullptr;
            ++started;
            replayedFirst = files->GetFileName(0);
            CTestTransceiver::Options o;
            o.name = "REPLAY";
            return std::make_unique<CTestTransceiver>(o);
        };
    }
    // A list of one file, which exists unless it is called "missing.raw".
    CReplayFileList Files(const std::string& name) const
    {
        // Every name except "missing.raw" gets a real file, so replay of the list can start.
        if (name != "missing.raw")
            std::ofstream(folder / name) << "raw";
        CReplayFileList list;
        list.AddTail((folder / name).string());
        return list;
    }
    // Until every command posted so far has run.
    bool Settle()
    {
        // Pumping for a fixed 100 ms first lets messages that have been posted but not yet handled
        // reach the queue. Otherwise an idle queue could be seen before a posted command has even
        // arrived.
        PumpUntil([] { return false; }, 100ms);
        return PumpUntil([&] { return !op.IsBusy(); }, 10s);
    }
    int started = 0;  // sounders made, counted by their first transceiver
    std::string replayedFirst;
};

}  // namespace

// What OK changes: the running sounder in place where only its pacing
// changes, a restart where the mode, the replayed files or the simple pinger
// change; Cancel changes nothing at all. "Change SVP profile" reaches the
// environment only with files taken on OK.
TEST_F(OperationDialog, OkChangesTheSounderInPlaceOrRestartsIt)
{
    // Interval mode at 2.5 s; when applied in place, the sounder must report 25000000.
    const auto newInterval = [](SOperationDialogValues& v) {
        v.rate = CEchoSounder::kInterval;
        v.interval = 2.5;
    };
    struct Row
    {
        const char* legend;
        bool replaying;
        std::function<void(SOperationDialogValues&)> edit;
        bool ok;
        bool restarts;
        bool svp;
    };
    // Each row: whether the sounder is replaying before the dialog, the edit made in it, OK or
    // Cancel, whether a new sounder is expected, and whether the environment's SVP update flag is
    // expected to be set.
    const Row rows[] = {
        {"a new interval while running", false, newInterval, true, false, false},
        {"the same while replaying", true, newInterval, true, false, false},
        {"new files while replaying", true,
         [this](SOperationDialogValues& v) {
             v.files = Files("new.raw");
             v.newFiles = true;
             v.changeSvp = true;
         },
         true, true, true},
        {"replay instead of normal operation", false,
         [this](SOperationDialogValues& v) {
             v.mode = CEchoSounder::kReplay;
             v.files = Files("new.raw");
         },
         true, true, false},
        {"the simple pinger's interval", false, [](SOperationDialogValues& v) { v.simplePingerInterval = 4.0; }, true,
         true, false},
        {"the sounder stopped while the dialog is up", false,
         [this, newInterval](SOperationDialogValues& v) {
             newInterval(v);
             COperationControl::PostCommand(0);
             EXPECT_TRUE(PumpUntil([&] { return op.GetEchoSounder() == nullptr && !op.IsBusy(); }, 10s));
         },
         true, true, false},
        {"Cancel after editing everything", false,
         [this, newInterval](SOperationDialogValues& v) {
             newInterval(v);
             v.mode = CEchoSounder::kReplay;
             v.files = Files("new.raw");
             v.newFiles = true;
             v.changeSvp = true;
         },
         false, false, false},
    };
    Install("UNIT", 2);
    op.Init();
    host.channelNames = {"UNIT 1", "UNIT 2"};
    // Each row starts its own sounder, either normal operation or replay of old.raw, so rows do
    // not depend on one another.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        const CReplayFileList old = Files("old.raw");
        if (r.replaying)
            COperationControl::PostStartWithFiles(&old);
        else
            COperationControl::PostRestart();
        // A sounder must be running before the dialog opens.
        ASSERT_TRUE(Settle());
        ASSERT_NE(op.GetEchoSounder(), nullptr);
        const int before = started;
        // The interval in force is kept so the Cancel row can check that it did not change.
        const double interval = op.GetSettingsInForce().PingInterval;
        host.environmentUpdateFlag = false;
        int shown = 0;
        // Checks what the dialog is shown with, applies the row's edit, and returns OK or Cancel.
        host.operationDialog = [&](SOperationDialogValues& v) {
            ++shown;
            EXPECT_EQ(v.mode, r.replaying ? CEchoSounder::kReplay : CEchoSounder::kNormal);
            EXPECT_EQ(v.installedChannels, 2);
            r.edit(v);
            return r.ok;
        };
        op.OnCommand(app::cmd::OPERATION);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(shown, 1);
        ASSERT_NE(op.GetEchoSounder(), nullptr);
        // Exactly one new sounder for a restart, none for an in-place change or Cancel; the
        // stopped-sounder row counts as a restart because OK has to start one again.
        EXPECT_EQ(started - before, r.restarts ? 1 : 0);
        if (r.ok && !r.restarts) {
            EXPECT_EQ(op.GetEchoSounder()->GetRateMode(), CEchoSounder::kInterval);
            EXPECT_EQ(op.GetEchoSounder()->GetInterval(), 25000000);
            EXPECT_EQ(op.GetSettingsInForce().PingInterval, 2.5) << "Play after Pause keeps it";
        }
        if (!r.ok) {
            EXPECT_EQ(op.GetSettingsInForce().PingInterval, interval);
        }
        // A restart into replay must use the files chosen in the dialog, not old.raw.
        if (r.restarts && op.GetMode() == CEchoSounder::kReplay) {
            EXPECT_EQ(replayedFirst, (folder / "new.raw").string());
        }
        // For rows that do not expect it, the flag, cleared before the dialog, must still be
        // clear.
        EXPECT_EQ(host.environmentUpdateFlag, r.svp);
    }
}

// Without an installed channel the dialog opens in replay mode; with none
// running (after a stop, or when nothing could start), OK starts the sounder
// or the replay again.
TEST_F(OperationDialog, OkStartsAgainWhenNothingRuns)
{
    // No channels are installed, and the only replay file is missing, so nothing runs when the
    // dialog opens.
    op.Init();
    const CReplayFileList bad = Files("missing.raw");
    COperationControl::PostStartWithFiles(&bad);
    ASSERT_TRUE(Settle());
    // The replay factory returned nothing, so no sounder was kept.
    ASSERT_EQ(op.GetEchoSounder(), nullptr);
    host.operationDialog = [&](SOperationDialogValues& v) {
        EXPECT_EQ(v.mode, CEchoSounder::kReplay);
        EXPECT_EQ(v.installedChannels, 0);
        v.files = Files("good.raw");
        v.newFiles = true;
        return true;
    };
    op.OnCommand(app::cmd::OPERATION);
    ASSERT_TRUE(Settle());
    ASSERT_NE(op.GetEchoSounder(), nullptr);
    EXPECT_EQ(replayedFirst, (folder / "good.raw").string());

    COperationControl::PostCommand(0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(op.GetEchoSounder(), nullptr);
    // After a stop, the dialog is offered the list replayed last, and OK starts it again.
    host.operationDialog = [&](SOperationDialogValues& v) {
        EXPECT_TRUE(v.files.has_value()) << "the list replayed last is offered again";
        return true;
    };
    op.OnCommand(app::cmd::OPERATION);
    ASSERT_TRUE(Settle());
    EXPECT_NE(op.GetEchoSounder(), nullptr);
}

// "Pinger Mode": a synchronisation that fails brings the dialog back; any
// other rate clears the pinger's active flag.
TEST_F(OperationDialog, AFailedPingerSynchronisationReopensTheDialog)
{
    Install("UNIT", 1);
    op.Init();
    host.channelNames = {"UNIT 1"};
    host.pingerMode = true;
    // The first Pinger choice fails to synchronise, so the dialog reopens; the second succeeds on
    // the second attempt. The third dialog chooses maximum rate.
    std::vector<int> rates = {CEchoSounder::kPinger, CEchoSounder::kPinger, CEchoSounder::kMaximumRate};
    std::size_t shown = 0;
    host.operationDialog = [&](SOperationDialogValues& v) {
        EXPECT_TRUE(v.pingerAvailable);
        v.rate = rates[shown++];
        return true;
    };
    int synchronisations = 0;
    // Synchronisation succeeds only on its second call.
    host.synchronisePinger = [&] { return ++synchronisations == 2; };
    std::vector<bool> active;
    host.pingerActive = [&](bool on) { active.push_back(on); };
    // One OnCommand shows the dialog twice here, because the first synchronisation fails.
    op.OnCommand(app::cmd::OPERATION);
    EXPECT_EQ(shown, 2u);
    EXPECT_EQ(synchronisations, 2);
    EXPECT_TRUE(active.empty());
    // The next dialog picks maximum rate, so the pinger's active flag is cleared exactly once.
    op.OnCommand(app::cmd::OPERATION);
    EXPECT_EQ(shown, 3u);
    EXPECT_EQ(active, std::vector<bool>{false});
    ASSERT_TRUE(Settle());
}

// The telegram decoder on the network reader's thread, and the sounder's own
// threads, ask whether a sounder runs and in which mode while the
// user-interface thread starts and deletes it.
TEST_F(OperationControl, RunningSounderIsAskedFromOtherThreadsWhileItComesAndGoes)
{
    Install("UNIT", 1);
    op.Init();
    std::atomic<bool> seen{false};
    // The destructor stops and joins the reader thread, including when an ASSERT leaves the test
    // early.
    struct Asker
    {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Asker()
        {
            stop = true;
            thread.join();
        }
    } asker;
    // Polls the running sounder and uses it through WithRunningSounder while the main thread
    // starts and stops it three times.
    asker.thread = std::thread([&] {
        while (!asker.stop) {
            if (op.GetEchoSounder() != nullptr && op.GetMode() == CEchoSounder::kNormal)
                seen = true;
            // As the telegram decoder does from the network reader: the
            // sounder is used, not only looked at, while it may be going.
            op.WithRunningSounder([](CEchoSounder& sounder) { sounder.SetPingRecord(1, 2); });
        }
    });
    // Each round waits until the other thread has seen a running sounder in normal mode, then
    // stops it, so the reader keeps running across both the start and the stop.
    for (int round = 0; round < 3; ++round) {
        seen = false;
        COperationControl::PostRestart();
        ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() != nullptr && !op.IsBusy(); }, 10s));
        EXPECT_TRUE(PumpUntil([&] { return seen.load(); }, 10s)) << round;
        COperationControl::PostCommand(0);
        ASSERT_TRUE(PumpUntil([&] { return op.GetEchoSounder() == nullptr && !op.IsBusy(); }, 10s));
    }
}

// Without the state file (a new data root, a wiped folder, an imported hive)
// the registry's settings are still read, survey control among them, and a
// save writes them to the registry even when the file cannot be written.
TEST_F(OperationControl, MissingStateFileKeepsTheRegistrySettings)
{
    // Only the registry holds settings here; HBX, enumSpeed and PingInterval must still load.
    HKEY normal = reg.OpenKey(CRegistrySupport::UserRootKey(), "OperationControl\\Normal", TRUE);
    reg.SetDword(normal, "", "HBX", 1);
    reg.SetDword(normal, "", "enumSpeed", 2);
    reg.SetDouble(normal, "", "PingInterval", 2.5);
    ASSERT_FALSE(std::filesystem::exists(folder / "OperationControl.sav"));
    op.Init();
    EXPECT_EQ(op.NormalBlock().HBX, 1);
    EXPECT_EQ(op.NormalBlock().enumSpeed, 2);
    EXPECT_EQ(op.NormalBlock().PingInterval, 2.5);

    // The file cannot be written; the registry copy is, all the same.
    std::filesystem::create_directories(folder / "OperationControl.sav.new" / "in the way");
    // The registry is changed after Init; WriteState must overwrite it with the values in the
    // block, 1 and 2.5.
    reg.SetDword(normal, "", "HBX", 0);
    reg.SetDouble(normal, "", "PingInterval", 9.0);
    // The file write fails because of the directory at the ".new" path, yet the registry write
    // still happens.
    op.WriteState();
    EXPECT_FALSE(std::filesystem::exists(folder / "OperationControl.sav"));
    DWORD hbx = 0;
    double interval = 0.0;
    EXPECT_TRUE(reg.GetDword(normal, "", "HBX", hbx, FALSE));
    EXPECT_TRUE(reg.GetDouble(normal, "", "PingInterval", interval, FALSE));
    EXPECT_EQ(hbx, 1u);
    EXPECT_EQ(interval, 2.5);
    reg.CloseKey(normal);
}
