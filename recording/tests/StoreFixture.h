// A sounder, an event sink and a raw-data socket that stand in for the
// engine and the application, and helpers that read recorded files back.
#pragma once

#include "platform/FileTime.h"
#include "recording/DatagramReader.h"
#include "recording/Store.h"
#include "recording/StoreApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zv::recording::test {

namespace fs = std::filesystem;

// The application as a recorder of the engine sees it: a program name and a
// tide, the rest as without one.
class CTestStoreApplication final : public CNoStoreApplication
{
public:
    explicit CTestStoreApplication(std::string name, double tide = 0.0) : m_name(std::move(name)), m_tide(tide) {}
    std::string ProgramName() const override { return m_name; }
    double Tide() const override { return m_tide; }

private:
    std::string m_name;
    double m_tide;
};

// A sounder that the recorder can read, with fixed configuration values and per-ping samples the
// tests can predict; SetPing moves it to another ping. m_lock guards the per-ping state against
// readers on other threads.
class CFakeSounder : public IStoreSounder
{
public:
    // Channel i gets frequency 38 + 50·i kHz and depth 2 + i m: two channels give "Fake 38 kHz" at
    // 2 m and "Fake 88 kHz" at 3 m. The sounder starts on ping 0 at time 1, so samples exist
    // before any SetPing call.
    explicit CFakeSounder(int channels, std::size_t samples = 100) : m_samples(samples)
    {
        for (int i = 0; i < channels; ++i) {
            SConfigChannel c;
            c.id = "Fake " + std::to_string(38 + 50 * i) + " kHz";
            c.frequency = (38 + 50 * i) * 1000.0;
            c.transducerZ = 2.0 + i;
            m_config.push_back(c);
        }
        SetPing(0, 1);
    }

    // Every channel's samples at a ping are a ramp from a ping-dependent
    // start, so each ping and channel is told apart when read back.
    void SetPing(int ping, FileTime time)
    {
        std::lock_guard lock(m_lock);
        m_ping = ping;
        m_time = time;
        // The samples of the previous ping are dropped before the new ramps are built.
        m_power.assign(m_config.size(), {});
        m_angle.assign(m_config.size(), {});
        for (std::size_t c = 0; c < m_config.size(); ++c)
            for (std::size_t i = 0; i < m_samples; ++i) {
                // For example, ping 2, channel 1, index 5 gives 200 + 10000 + 5 = 10205. Angles
                // use only the ping and the index.
                m_power[c].push_back(std::int16_t(ping * 100 + int(c) * 10000 + int(i)));
                m_angle[c].push_back(std::int16_t(ping + int(i)));
            }
    }
    // Repeats the power formula from SetPing, so tests can predict a read-back sample without the
    // sounder.
    static std::int16_t Expected(int ping, int channel, std::size_t i)
    {
        return std::int16_t(ping * 100 + channel * 10000 + int(i));
    }
    // What GetPingSamples gives: told apart by ping, channel, reference and
    // index, all below 0 (a level in dB as the echogram holds it).
    static std::int16_t ProductSample(int ping, std::size_t channel, int reference, int i)
    {
        // For example, ping 2, channel 1, reference 3, index 100 gives -(14 + 1000 + 300 + 3) =
        // -1317. The i % 97 keeps the index term below the reference's step of 100.
        return std::int16_t(-(ping * 7 + int(channel) * 1000 + reference * 100 + i % 97));
    }

    bool IsReplaying() const override { return replaying; }
    int ReplaySaveDataOption() const override { return saveDataOption; }
    void GetReplayNames(std::string& f, std::string& n, std::string& t1, std::string& t2) const override
    {
        f = replayFolder;
        n = replayName;
        t1 = "one";
        t2 = "two";
    }
    std::string ProgramName() const override { return "FAKE"; }
    void MotionOffsets(double& x, double& y, double& z) const override { x = 0.5, y = 0.25, z = 1.5; }
    std::size_t ChannelCount() const override { return m_config.size(); }
    bool GetConfigChannel(std::size_t i, SConfigChannel& out) const override
    {
        if (i >= m_config.size())
            return false;
        out = m_config[i];
        return true;
    }
    bool GetPingChannel(std::size_t i, SSampleData& out) override
    {
        std::lock_guard lock(m_lock);
        if (i >= m_config.size())
            return false;
        // The header is reset first, so fields not set here keep their default values.
        out = SSampleData{};
        out.header.time = m_time;
        out.header.frequency = m_config[i].frequency;
        out.header.soundVelocity = 1480.0;
        out.header.tide = 0.42;
        out.power = m_power[i];
        out.angle = m_angle[i];
        return true;
    }
    bool GetChannelDepth(std::size_t i, SDepthEntry& out) override
    {
        std::lock_guard lock(m_lock);
        if (i >= m_config.size())
            return false;
        // For example, channel 0 at ping 3 reports 13 m and channel 1 at ping 3 reports 23 m; the
        // second value is always 0.5.
        out.depth = 10.0 * double(i + 1) + m_ping;
        out.second = 0.5;
        return true;
    }
    bool GetProductChannel(std::size_t i, SProductChannel& out) const override
    {
        std::lock_guard lock(m_lock);
        if (i >= m_config.size())
            return false;
        out = SProductChannel{};
        out.name = m_config[i].id;
        out.frequency = m_config[i].frequency;
        // A channel listed in productSamples reports that count; any other channel reports the
        // ramp length given to the constructor.
        out.sampleCount = std::uint32_t(i < productSamples.size() ? productSamples[i] : m_samples);
        out.rangePerSample = 0.25;
        out.soundVelocity = 1480.0;
        out.firstEchogramType = 3;
        out.lastPingTime = m_time;
        out.side = i < sides.size() ? sides[i] : SProductChannel::kNoEchogramSide;
        return true;
    }
    bool GetPingSamples(std::size_t i, std::int16_t* out, int n, double range, double start, int type,
                        int reference) override
    {
        std::lock_guard lock(m_lock);
        if (i >= m_config.size())
            return false;
        // Every request is logged with all its arguments before the buffer is filled, so tests can
        // check what the recorder asked for.
        sampleRequests.push_back({i, n, range, start, type, reference});
        for (int k = 0; k < n; ++k)
            out[k] = ProductSample(m_ping, i, reference, k);
        return true;
    }
    // The round the sounder would hand the recorder: every channel took a
    // ping of it, at the ping's time.
    CPingRound Round() const
    {
        std::lock_guard lock(m_lock);
        // Builds one channel entry per configured channel, each marked pinged, all at the current
        // ping time.
        return CPingRound(m_time, std::vector<CPingRound::SChannel>(m_config.size(), {.pinged = true}));
    }
    bool PositionAtTime(FileTime, double& first, double& second) const override
    {
        // With no position the outputs are left as they were.
        if (!hasPosition)
            return false;
        first = -3356.5;
        second = 15112.25;
        return true;
    }
    double HeadingAtTime(FileTime) const override { return heading; }
    double SoundVelocity() const override { return 1490.5; }
    std::string FileVersionText() const override { return "2.10.3.14"; }

    // The fields below are public knobs that tests set before or between pings.
    bool replaying = false;
    int saveDataOption = 0;
    // Where the replayed file lies; empty: the recording folder.
    std::string replayFolder;
    std::string replayName = "replayed.raw";
    // Per channel: the echogram side (none when missing) and the sample
    // count the products see (the ramp's count when missing).
    std::vector<int> sides;
    std::vector<std::size_t> productSamples;
    bool hasPosition = true;
    double heading = 274.5;
    struct SRequest
    {
        std::size_t channel;
        int n;
        double range, start;
        int type, reference;
    };
    std::vector<SRequest> sampleRequests;

private:
    mutable std::mutex m_lock;
    std::size_t m_samples;
    std::vector<SConfigChannel> m_config;
    int m_ping = 0;
    FileTime m_time = 0;
    std::vector<std::vector<std::int16_t>> m_power, m_angle;
};

// Collects everything the recorder reports, in arrival order, under one mutex shared by all
// callbacks.
class CFakeEvents : public IStoreEvents
{
public:
    void RaiseAlarm(const std::string& t) override { Add(alarms, t); }
    void PostStatusMessage(const std::string& t) override { Add(status, t); }
    void RecordingState(bool active, int line) override
    {
        std::lock_guard lock(m_lock);
        states.emplace_back(active, line);
    }
    void SendLogLine(const std::string& t) override { Add(logLines, t); }
    void Notify(const std::string& t) override { Add(notices, t); }
    // Logging start and stop go into the status list as marker strings, so their order against
    // status messages is kept.
    void LoggingStarted() override { Add(status, "<logging started>"); }
    void LoggingStopped() override { Add(status, "<logging stopped>"); }

    std::vector<std::string> alarms, status, logLines, notices;
    std::vector<std::pair<bool, int>> states;

private:
    void Add(std::vector<std::string>& v, const std::string& t)
    {
        std::lock_guard lock(m_lock);
        v.push_back(t);
    }
    std::mutex m_lock;
};

// Keeps a copy of every body sent and always reports success; enabled is only reported through
// IsEnabled.
class CFakeSink : public IRawDataSink
{
public:
    bool IsEnabled() const override { return enabled; }
    bool Send(std::span<const std::uint8_t> body) override
    {
        std::lock_guard lock(m_lock);
        bodies.emplace_back(body.begin(), body.end());
        return true;
    }
    bool enabled = true;
    std::vector<std::vector<std::uint8_t>> bodies;

private:
    std::mutex m_lock;
};

struct TempFolder
{
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/zvstoreXXXXXX";
        path = mkdtemp(tmpl);
        ::setenv("ZELVAR_DATA_ROOT", (path / "root").c_str(), 1);
    }
    // Unsets the variable and deletes the whole tree, including the root subfolder and any files
    // the tests wrote.
    ~TempFolder()
    {
        ::unsetenv("ZELVAR_DATA_ROOT");
        fs::remove_all(path);
    }
    fs::path path;
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
inline std::vector<std::uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The extension is compared with its dot (".raw"). The result is sorted by path, so repeated runs
// list files in the same order; a missing folder gives an empty list.
inline std::vector<fs::path> FilesWith(const fs::path& folder, const std::string& ext)
{
    std::vector<fs::path> out;
    if (!fs::exists(folder))
        return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ext)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Every datagram of a file, in order; fails the test on skipped bytes.
struct SReadBack
{
    // Holds the type of every datagram. The vectors from power through sampleTimes hold one entry
    // per sample datagram, at the same index.
    std::vector<std::uint32_t> types;
    std::vector<SConfiguration> configs;
    std::vector<std::vector<std::int16_t>> power;
    std::vector<std::uint16_t> channels;
    std::vector<double> tides;                          // metres, per sample datagram
    std::vector<double> soundVelocities, temperatures;  // m/s, degrees C, per sample datagram
    std::vector<FileTime> sampleTimes;
    std::vector<std::string> sentences, annotations, profiles;
    std::vector<std::vector<SDepthEntry>> depths;
    // Bytes the reader passed over without finding a datagram.
    std::size_t skipped = 0;
};

inline SReadBack ReadBack(const fs::path& file)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    CDatagramReader r(bytes.data(), bytes.size());
    SReadBack out;
    SDatagramView v;
    // text and kind are reused across datagrams. A text or profile datagram that fails to parse is
    // still listed in types but adds nothing else.
    while (r.Next(v)) {
        out.types.push_back(v.type);
        std::string text;
        std::uint32_t kind;
        if (v.type == kTypeCON0) {
            SConfiguration c;
            // A configuration that fails to parse fails the test but is still appended.
            EXPECT_TRUE(CDatagramReader::ParseConfiguration(v, c));
            out.configs.push_back(c);
        } else if (v.type == kTypeRAW0) {
            SSampleView s;
            EXPECT_TRUE(CDatagramReader::ParseSample(v, s));
            out.power.push_back(s.PowerSamples());
            out.channels.push_back(s.header.channel);
            out.tides.push_back(s.header.tide);
            out.soundVelocities.push_back(s.header.soundVelocity);
            out.temperatures.push_back(s.header.temperature);
            out.sampleTimes.push_back(v.time);
        } else if (v.type == kTypeNME0 && CDatagramReader::ParseText(v, text)) {
            out.sentences.push_back(text);
        } else if (v.type == kTypeTAG0 && CDatagramReader::ParseText(v, text)) {
            out.annotations.push_back(text);
        } else if (v.type == kTypeSVP0 && CDatagramReader::ParseProfile(v, kind, text)) {
            // For example, kind 1 with text "abc" is stored as "1:abc".
            out.profiles.push_back(std::to_string(kind) + ":" + text);
        } else if (v.type == kTypeDEP0) {
            std::vector<SDepthEntry> d;
            EXPECT_TRUE(CDatagramReader::ParseDepth(v, d));
            out.depths.push_back(d);
        }
    }
    out.skipped = r.SkippedBytes();
    return out;
}

// What a file recorded while a list of files replayed holds after its
// configuration: for each datagram, the replayed file it came from (the
// index of the span of times its time lies in, -1 for none), and the
// profiles that came from a replayed file, as "kind:text".
struct SReplayedRecords
{
    bool configurationFirst = false;
    std::vector<int> from;
    std::vector<std::string> profiles;
    std::size_t skipped = 0;
};

inline SReplayedRecords ReadReplayedRecords(const fs::path& file,
                                            const std::vector<std::pair<FileTime, FileTime>>& spans)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    CDatagramReader r(bytes.data(), bytes.size());
    SReplayedRecords out;
    SDatagramView v;
    // The first datagram is consumed here and checked only for being a configuration; it gets no
    // entry in from.
    out.configurationFirst = r.Next(v) && v.type == kTypeCON0;
    while (r.Next(v)) {
        // Span ends count as inside, and the first matching span wins. With spans (10,20) and
        // (30,40), time 35 gives 1, time 20 gives 0, and time 25 gives -1.
        const auto span = std::find_if(spans.begin(), spans.end(),
                                       [&](const auto& s) { return v.time >= s.first && v.time <= s.second; });
        out.from.push_back(span == spans.end() ? -1 : int(span - spans.begin()));
        std::uint32_t kind = 0;
        std::string text;
        // Profiles whose time lies outside every span are left out.
        if (span != spans.end() && v.type == kTypeSVP0 && CDatagramReader::ParseProfile(v, kind, text))
            out.profiles.push_back(std::to_string(kind) + ":" + text);
    }
    out.skipped = r.SkippedBytes();
    return out;
}

}  // namespace zv::recording::test
