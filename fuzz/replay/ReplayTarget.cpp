// A recorded raw file played by the replay transceiver, as operation
// control plays one: each ping's samples go to the channels built from the
// file's configuration and are processed there; recorded sentences go to
// the telegram decoder and recorded profiles to a profile, as the program
// wires them.
#include "fuzz/support/FuzzEnvironment.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzNmeaHost.h"
#include "fuzz/support/MemoryFile.h"

#include "base/ReplayFileList.h"
#include "recording/Replay.h"
#include "sensors/NmeaDecoder.h"
#include "sensors/SvpProfile.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// The replayed pings, counted as the engine's ping-data thread would take
// them.
class CFuzzPings final : public zv::recording::IReplayPings
{
public:
    void PingReady(zv::recording::FileTime pingTime) override { pings.push_back(pingTime); }
    std::vector<zv::recording::FileTime> pings;
};

// Recorded sentences to the decoder; the rest of the records go nowhere.
class CFuzzRecords final : public zv::recording::CNoReplayRecords
{
public:
    explicit CFuzzRecords(CNmeaDecoder& decoder) : m_decoder(decoder) {}
    void ParseNmea(const std::string& text, zv::recording::FileTime time) override
    {
        m_decoder.ParseNmeaTelegram(text, time, kNmeaFromReplay);
    }

private:
    CNmeaDecoder& m_decoder;
};

// A recorded profile parsed and brought up to date, as the environment
// would apply it, without writing a file.
class CFuzzReplayEnvironment final : public zv::recording::CNoReplayEnvironment
{
public:
    void ApplyReplayProfile(const std::string& text, zv::recording::FileTime time, const std::string&) override
    {
        CSvpProfile profile;
        profile.ParseProfileText(text, time);
        profile.Update();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzEnvironment& environment = CFuzzEnvironment::Get();
    environment.ForgetMessageBoxes();
    environment.FreshHivesInMemory();
    // The decoder's settings are the navigation object's defaults: a
    // recorded file carries no settings of its own.
    CFuzzInput none(nullptr, 0);
    CFuzzNmeaHost nmea(none);
    CNmeaDecoder decoder(&nmea);
    CFuzzPings host;
    const TFixedLink<zv::recording::IReplayPings> pings(host);
    CFuzzRecords records(decoder);
    const TFixedLink<zv::recording::IReplayRecords> recordsLink(records);
    CFuzzReplayEnvironment profiles;
    const TFixedLink<zv::recording::IReplayEnvironment> environmentLink(profiles);

    const CMemoryFile file(std::string_view(reinterpret_cast<const char*>(data), size));
    CReplayFileList list;
    list.AddTail(file.Path());
    list.m_loop = 0;
    zv::recording::CReplay replay(list, {.pings = pings, .environment = environmentLink, .records = recordsLink});
    for (int round = 0; round < 512 && replay.IsOpen() && !replay.IsStopped(); ++round) {
        const std::size_t before = host.pings.size();
        replay.Trigger(0);
        if (host.pings.size() > before)
            replay.ProcessPing(host.pings.back());
    }
    return 0;
}
