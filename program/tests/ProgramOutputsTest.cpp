// The program's post-processing and raw-data outputs while it replays the
// demo, each heard by its peer's own decoder (sim/lx750, sim/rawsink) on a
// loopback port: TQ30 sends every post-processing datagram of each ping and
// the navigation it replays; QY310 streams the recorder's datagrams, each
// ping's samples equal to the file's, with a configuration now and then.
// A six-channel recording checks the network and post-processing outputs
// field by field against the file: parameters and echo traces for every
// channel, depths and echograms where the network output has switches.
#include "app/ui/tests/QtTestSupport.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "base/ReplayFileList.h"
#include "engine/Channel.h"
#include "outputs/LX750.h"
#include "outputs/QYNet.h"
#include "outputs/QYTriton.h"
#include "platform/NumberText.h"
#include "program/tests/TestProgram.h"
#include "recording/Replay.h"
#include "sensors/Navigation.h"
#include "sim/lx750/LX750Decoder.h"
#include "sim/rawsink/RawStreamDecoder.h"
#include "sim/recgen/RecGenScene.h"
#include "sim/recgen/RecordingGenerator.h"
#include "sounder/OperationControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

constexpr int kPings = 20;
constexpr int kSixChannelPings = 12;

class CListener
{
public:
    CListener()
    {
        EXPECT_TRUE(m_socket.Create(CSocket::Udp));
        EXPECT_TRUE(m_socket.Bind(SocketAddress(SocketAddress::kLoopback, 0)));
        m_socket.SetReceiveBufferSize(1 << 24);
    }
    std::uint16_t Port() const { return m_socket.LocalAddress().port; }
    // What has arrived since the last call.
    std::vector<std::vector<std::uint8_t>> Take()
    {
        std::vector<std::vector<std::uint8_t>> got;
        std::vector<std::uint8_t> b(70000);
        for (int n; (n = m_socket.ReceiveFrom(b.data(), b.size(), nullptr, 0)) > 0;)
            got.emplace_back(b.begin(), b.begin() + n);
        return got;
    }

private:
    CSocket m_socket;
};

// One datagram of either output, decoded: the post-processing layouts
// (which the network output shares for Q, E and PR) or the network's
// binary depth datagram "D1,hhmmsscc,<f32 depth><f32 second><i32 n><f32 0>".
struct SSent
{
    zv::sim::SLX750Datagram d;
    bool depth = false;
    float depthValue = 0.0f;
    std::int32_t depthChannel = 0;
};

bool DecodeSent(const std::vector<std::uint8_t>& bytes, SSent& out, std::string& why)
{
    if (bytes.size() == 28 && bytes[0] == 'D' && bytes[2] == ',' && bytes[11] == ',') {
        out.depth = true;
        out.d.channel = char(bytes[1]);
        out.d.time.assign(bytes.begin() + 3, bytes.begin() + 11);
        std::memcpy(&out.depthValue, bytes.data() + 12, 4);
        std::memcpy(&out.depthChannel, bytes.data() + 20, 4);
        return true;
    }
    return zv::sim::CLX750Decoder::Decode(bytes, out.d, why);
}

// The parameter texts of each time text, in the order they came.
std::map<std::string, std::vector<std::string>> ParametersByTime(const std::vector<SSent>& sent)
{
    std::map<std::string, std::vector<std::string>> byTime;
    for (const SSent& s : sent)
        if (!s.depth && s.d.kind == zv::sim::SLX750Datagram::Kind::Parameter)
            byTime[s.d.time].push_back(s.d.text);
    return byTime;
}

class ProgramOutputsTest : public ::testing::Test
{
protected:
    ProgramOutputsTest()
    {
        QtApp();
        std::ifstream in(ZELVAR_DEMO_SCENE);
        std::stringstream text;
        text << in.rdbuf();
        zv::recgen::SRecGenScene scene;
        std::string error;
        EXPECT_TRUE(zv::recgen::ApplySceneText(scene, text.str(), &error)) << error;
        EXPECT_TRUE(zv::recgen::ApplySetting(scene, "pings=" + std::to_string(kPings), &error)) << error;
        EXPECT_TRUE(zv::recgen::CRecordingGenerator(scene).Write(recording.string(), nullptr, &error)) << error;
    }

    zv::recording::CReplay* RunningReplay()
    {
        CEchoSounder* sounder = program->Operation().GetEchoSounder();
        return sounder ? dynamic_cast<zv::recording::CReplay*>(sounder->GetTransceiver(0)) : nullptr;
    }

    // Replays the recording once; each datagram that arrives meanwhile goes
    // to take. The sounder is left as the replay's end leaves it.
    void Replay(const std::function<void()>& take)
    {
        CReplayFileList list;
        list.AddTail(recording.string());
        list.m_loop = 0;
        COperationControl::PostStartWithFiles(&list);
        ASSERT_TRUE(WaitFor([&] { return RunningReplay() != nullptr; }, 10000));
        ASSERT_TRUE(WaitFor(
            [&] {
                take();
                return RunningReplay() && RunningReplay()->IsStopped();
            },
            60000));
        take();
    }

    // Replays the recording once and decodes each datagram the sink got;
    // with depthDatagrams the network output's depth datagrams are told
    // apart from the rest.
    std::vector<SSent> ReplayCollecting(CListener& sink, bool depthDatagrams)
    {
        std::vector<SSent> sent;
        Replay([&] {
            for (const auto& bytes : sink.Take()) {
                SSent d;
                std::string why;
                EXPECT_TRUE(depthDatagrams ? DecodeSent(bytes, d, why)
                                           : zv::sim::CLX750Decoder::Decode(bytes, d.d, why))
                    << why;
                sent.push_back(d);
            }
        });
        return sent;
    }

    // A recording of six channels, read back: the file's datagrams.
    std::vector<zv::sim::SRawDatagram> WriteSixChannels()
    {
        zv::recgen::SRecGenScene scene;
        std::string error;
        EXPECT_TRUE(zv::recgen::ApplySceneText(scene,
                                               "pings=" + std::to_string(kSixChannelPings) +
                                                   "\nchannels=18,38,70,120,200,333\nsound-velocity=1512\n"
                                                   "bottom=40\nbottom-swing=0\ntargets=3\n",
                                               &error))
            << error;
        EXPECT_TRUE(zv::recgen::CRecordingGenerator(scene).Write(recording.string(), nullptr, &error)) << error;
        std::vector<zv::sim::SRawDatagram> file;
        EXPECT_TRUE(zv::sim::CRawStreamDecoder::ReadFile(recording.string(), file, error)) << error;
        return file;
    }

    // What each ping's parameter telegrams say, from the file: the ping's
    // time text (the first channel's), then the transceiver's sound
    // velocity, and each channel's frequency, pulse length and transducer.
    static std::vector<std::pair<std::string, std::vector<std::string>>>
    ExpectedParameters(const std::vector<zv::sim::SRawDatagram>& file)
    {
        std::vector<zv::sim::SRawDatagram::SChannel> channels;
        for (const auto& d : file)
            if (d.type == "CON0")
                channels = d.channels;
        std::vector<std::pair<std::string, std::vector<std::string>>> pings;
        for (const auto& d : file) {
            if (d.type != "RAW0" || d.channel != 1)
                continue;
            std::vector<std::string> texts = {
                "/UTILITY MENU/Sound Velocity=" + CNumberText::Format("%.0f", d.soundVelocity) + " m/s"};
            for (std::size_t n = 1; n <= channels.size(); ++n) {
                const std::string menu = "/TRANSCEIVER MENU/Transceiver-" + std::to_string(n) + " Menu/";
                texts.push_back(menu + "Frequency=" + CNumberText::Format("%.0f", channels[n - 1].frequency / 1000.0) +
                                " kHz");
                // The generator's pulse of 1 ms on every channel.
                texts.push_back(menu + "Pulse Length=1.000 ms");
                // The transducer as the recording names it, not the
                // channel's description ("Replay 38 kHz").
                texts.push_back(menu + "Transducer Type=" + channels[n - 1].id);
            }
            pings.emplace_back(CQYNet::TimeText(d.time), texts);
        }
        return pings;
    }

    void Stop()
    {
        program->Application().Operation().PostStop(0);
        ASSERT_TRUE(WaitFor([&] { return program->Operation().GetEchoSounder() == nullptr; }, 10000));
    }

    ShellEnvironment env;
    const fs::path recording = env.Root() / "demo.raw";
    std::unique_ptr<app::CProgram> program;
};

TEST_F(ProgramOutputsTest, PostProcessingOfAReplayedDemo)
{
    program = MakeProgram(TestProgramOptions({"TQ30"}));
    ASSERT_TRUE(program->Start());
    CLX750* lx750 = program->Application().Sensor<CLX750>(app::SensorId::LX750);
    ASSERT_NE(lx750, nullptr);
    CListener sink;
    CLX750::Settings s = lx750->GetSettings();
    s.DestPort = sink.Port();
    s.EchoTraceDatagram = s.EchogramDatagram = s.VesselLogDatagram = s.NavigationDatagram = s.ParameterDatagram = 1;
    s.EchogramSurfaceCount = 500;
    s.EchogramBottomCount = 200;
    lx750->ApplySettings(s);
    // The replayed GGA is the operator's position telegram: its first three
    // fields are the position text the decoder forwards.
    CNavigation* navigationInput = program->Application().Sensor<CNavigation>(app::SensorId::Navigation);
    ASSERT_NE(navigationInput, nullptr);
    CNavigation::Settings positions = navigationInput->GetSettings();
    positions.FieldSeparator = ",";
    positions.StartSequence = "$GPGGA";
    positions.StartField = 1;
    positions.NoOfFields = 3;
    navigationInput->StoreSettings(positions);

    std::vector<zv::sim::SLX750Datagram> got;
    const auto take = [&] {
        for (const auto& bytes : sink.Take()) {
            zv::sim::SLX750Datagram d;
            std::string why;
            EXPECT_TRUE(zv::sim::CLX750Decoder::Decode(bytes, d, why)) << why;
            got.push_back(d);
        }
    };
    Replay(take);

    using Kind = zv::sim::SLX750Datagram::Kind;
    std::map<char, std::vector<float>> bottoms;
    int soundVelocities = 0, navigation = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto& d = got[i];
        switch (d.kind) {
        case Kind::Echogram:
            EXPECT_EQ(d.bytes, 44u + 2u * 700u);
            bottoms[d.channel].push_back(d.bottomDepth);
            break;
        case Kind::Parameter:
            // The sound velocity once per ping, before the first channel's
            // frequency.
            if (d.text.find("Sound Velocity=") != std::string::npos) {
                ++soundVelocities;
                ASSERT_LT(i + 1, got.size());
                EXPECT_NE(got[i + 1].text.find("Transceiver-1 Menu/Frequency="), std::string::npos);
            }
            break;
        case Kind::Navigation:
            // NUL-padded to a multiple of 4 (the decoder checked both).
            ++navigation;
            EXPECT_EQ(d.text.rfind("$GPGGA,", 0), 0u) << d.text;
            EXPECT_EQ(std::count(d.text.begin(), d.text.end(), ','), 2) << d.text;
            break;
        case Kind::EchoTrace:  // the demo's targets are below the detection's threshold
        case Kind::VesselLog:  // no speed without the navigation object
            break;
        }
    }
    EXPECT_EQ(soundVelocities, kPings);
    EXPECT_EQ(navigation, kPings) << "the demo has a GGA a ping";
    ASSERT_EQ(bottoms.size(), 2u);
    for (const auto& [channel, depths] : bottoms) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(depths.size(), std::size_t(kPings));
        // The demo's bottom, between 50 and 70 m, as the replay found it
        // once the detector has locked on (0 before).
        const auto found = std::count_if(depths.begin(), depths.end(), [](float d) { return d != 0.0f; });
        EXPECT_GE(found, kPings - 3);
        for (float depth : depths)
            if (depth != 0.0f) {
                EXPECT_GT(depth, 45.0f);
                EXPECT_LT(depth, 75.0f);
            }
        EXPECT_NE(depths[depths.size() / 2], depths.back());
    }

    // 715 samples do not fit one echogram datagram: none is sent.
    s.EchogramBottomCount = 215;
    lx750->ApplySettings(s);
    Stop();
    got.clear();
    Replay(take);
    EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](const auto& d) { return d.kind == Kind::Echogram; }));
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const auto& d) { return d.kind == Kind::Parameter; }));
    Stop();
}

TEST_F(ProgramOutputsTest, RawDataOfAReplayedDemo)
{
    auto options = TestProgramOptions({"QY310"});
    options.rawDataConfigurationPeriodMs = 100;
    program = MakeProgram(std::move(options));
    ASSERT_TRUE(program->Start());
    CQYTriton* triton = program->Application().Sensor<CQYTriton>(app::SensorId::RawDataOutput);
    ASSERT_NE(triton, nullptr);
    CListener sink;
    const CQYTriton::DialogValues opened = triton->GetDialogValues();
    CQYTriton::DialogValues on = opened;
    on.port = sink.Port();
    on.enabled = true;
    triton->ApplyDialogValues(opened, on);

    std::vector<zv::sim::SRawDatagram> got;
    const auto take = [&] {
        for (const auto& bytes : sink.Take()) {
            zv::sim::SRawDatagram d;
            std::string why;
            EXPECT_TRUE(zv::sim::CRawStreamDecoder::Decode(bytes, d, why)) << why;
            got.push_back(std::move(d));
        }
    };
    Replay(take);
    // The timer asks for a configuration every period while the sounder runs.
    const auto configurations = [&] {
        return std::count_if(got.begin(), got.end(), [](const auto& d) { return d.type == "CON0"; });
    };
    const auto before = configurations();
    EXPECT_TRUE(WaitFor(
        [&] {
            take();
            return configurations() >= before + 2;
        },
        10000));

    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().type, "CON0");
    EXPECT_EQ(got.front().text1, "DUMMY");
    EXPECT_EQ(got.front().text2, "DUMMY");
    EXPECT_EQ(got.front().channels.size(), 2u);

    // Each ping's samples as the file holds them, channel by channel.
    std::vector<zv::sim::SRawDatagram> file;
    std::string why;
    ASSERT_TRUE(zv::sim::CRawStreamDecoder::ReadFile(recording.string(), file, why)) << why;
    std::map<std::uint16_t, std::vector<std::vector<std::int16_t>>> recorded, sent;
    for (const auto& d : file)
        if (d.type == "RAW0")
            recorded[d.channel].push_back(d.power);
    for (const auto& d : got)
        if (d.type == "RAW0")
            sent[d.channel].push_back(d.power);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].size(), std::size_t(kPings));
    EXPECT_TRUE(sent == recorded);

    // Switched off, nothing arrives, a whole replay long.
    const CQYTriton::DialogValues now = triton->GetDialogValues();
    CQYTriton::DialogValues off = now;
    off.enabled = false;
    triton->ApplyDialogValues(now, off);
    Stop();
    take();
    got.clear();
    Replay(take);
    EXPECT_TRUE(got.empty()) << got.size() << " datagrams, the first " << got.front().type;
    Stop();
}

// Each ping's parameter telegrams, field by field as the file gives them:
// the same on both outputs, for every one of the six channels.
void ExpectParameters(const std::vector<SSent>& sent,
                      const std::vector<std::pair<std::string, std::vector<std::string>>>& expected)
{
    const auto byTime = ParametersByTime(sent);
    EXPECT_EQ(byTime.size(), expected.size());
    for (const auto& [time, texts] : expected) {
        SCOPED_TRACE(time);
        const auto it = byTime.find(time);
        ASSERT_NE(it, byTime.end());
        EXPECT_EQ(it->second, texts);
    }
}

// The echo traces of each channel's last ping hold the channel's record,
// value by value; every one of the six channels sends them.
void ExpectEchoTraces(const std::vector<SSent>& sent, CEchoSounder& sounder, const std::string& lastTime)
{
    std::map<char, const zv::sim::SLX750Datagram*> last;
    for (const SSent& s : sent)
        if (!s.depth && s.d.kind == zv::sim::SLX750Datagram::Kind::EchoTrace) {
            EXPECT_LE(s.d.targets.size(), 30u);
            EXPECT_EQ(s.d.bytes, 16u + 20u * s.d.targets.size());
            last[s.d.channel] = &s.d;
        }
    ASSERT_EQ(last.size(), 6u) << "echo traces of every channel";
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c + 1);
        const zv::sim::SLX750Datagram& d = *last[char('1' + c)];
        // The generator's three targets a ping are found on every channel.
        ASSERT_EQ(d.time, lastTime);
        SingleTargetRecord record;
        ASSERT_NE(sounder.GetChannel(c)->GetSingleTargets(record), 0);
        ASSERT_EQ(d.targets.size(), std::size_t(record.Count));
        for (std::size_t t = 0; t < d.targets.size(); ++t) {
            const auto values = record.Targets[t].Values();
            for (std::size_t v = 0; v < 5; ++v)
                EXPECT_EQ(d.targets[t][v], float(values[v])) << "target " << t << " value " << v;
        }
    }
}

// The echogram datagram's window fields as the settings give them, S = 5
// and B = 3 samples.
void ExpectEchogramWindow(const zv::sim::SLX750Datagram& q)
{
    EXPECT_EQ(q.bytes, 44u + 2u * 8u);
    EXPECT_EQ(q.tvg, 0u);
    EXPECT_EQ(q.surfaceStart, 0.0f);
    EXPECT_EQ(q.surfaceEnd, 250.0f);
    EXPECT_EQ(q.bottomStart, 10.0f);
    EXPECT_EQ(q.bottomEnd, -5.0f);
    EXPECT_EQ(q.surface.size(), 5u);
    EXPECT_EQ(q.bottom.size(), 3u);
}

// The network output of six channels: parameters and echo traces for all
// six, depth and echogram datagrams for the four with switches, the
// echogram's bottom the depth datagram's.
TEST_F(ProgramOutputsTest, SixChannelOutputsOnTheNetwork)
{
    const auto file = WriteSixChannels();
    const auto expected = ExpectedParameters(file);
    ASSERT_EQ(expected.size(), std::size_t(kSixChannelPings));
    program = MakeProgram(TestProgramOptions({"QY310"}));
    ASSERT_TRUE(program->Start());
    CQYNet* net = program->Application().Sensor<CQYNet>(app::SensorId::NetworkOutput);
    ASSERT_NE(net, nullptr);
    CListener sink;
    CQYNet::Settings s = net->GetSettings();
    s.DestAddr = "127.0.0.1";
    s.DestPort = sink.Port();
    s.ParameterDatagram = s.EchoTraceDatagram = 1;
    s.DepthDatagram = {1, 1, 1, 1};
    s.Echogram = {1, 1, 1, 1};
    s.EchogramSurfaceCount = 5;
    s.EchogramBottomCount = 3;
    net->ApplySettings(s);

    const std::vector<SSent> sent = ReplayCollecting(sink, true);
    CEchoSounder* sounder = program->Operation().GetEchoSounder();
    ASSERT_NE(sounder, nullptr);
    ASSERT_EQ(sounder->GetChannelCount(), 6);

    ExpectParameters(sent, expected);
    ExpectEchoTraces(sent, *sounder, expected.back().first);

    // Depths and echograms: channels 1 to 4, once a ping each.
    std::map<std::pair<std::string, char>, float> depths, bottoms;
    for (const SSent& d : sent) {
        if (d.depth) {
            EXPECT_EQ(d.depthChannel, d.d.channel - '0');
            EXPECT_TRUE(depths.emplace(std::pair(d.d.time, d.d.channel), d.depthValue).second);
        } else if (d.d.kind == zv::sim::SLX750Datagram::Kind::Echogram) {
            ExpectEchogramWindow(d.d);
            EXPECT_TRUE(bottoms.emplace(std::pair(d.d.time, d.d.channel), d.d.bottomDepth).second);
        }
    }
    std::map<char, int> found;
    for (const auto& [time, texts] : expected)
        for (char c = '1'; c <= '6'; ++c) {
            SCOPED_TRACE(time + " channel " + c);
            const auto depth = depths.find({time, c});
            const auto bottom = bottoms.find({time, c});
            if (c > '4') {
                EXPECT_EQ(depth, depths.end());
                EXPECT_EQ(bottom, bottoms.end());
                continue;
            }
            ASSERT_NE(depth, depths.end());
            ASSERT_NE(bottom, bottoms.end());
            EXPECT_EQ(depth->second, bottom->second);
            if (depth->second != 0.0f) {  // the bottom at 40 m once the detector has locked on
                ++found[c];
                EXPECT_GT(depth->second, 35.0f);
                EXPECT_LT(depth->second, 45.0f);
            }
        }
    for (char c = '1'; c <= '4'; ++c)
        EXPECT_GE(found[c], kSixChannelPings - 3) << c;
    Stop();
}

// The post-processing output of six channels: parameters, echograms and
// echo traces of every channel.
TEST_F(ProgramOutputsTest, SixChannelOutputsForPostProcessing)
{
    const auto file = WriteSixChannels();
    const auto expected = ExpectedParameters(file);
    ASSERT_EQ(expected.size(), std::size_t(kSixChannelPings));
    program = MakeProgram(TestProgramOptions({"TQ30"}));
    ASSERT_TRUE(program->Start());
    CLX750* lx750 = program->Application().Sensor<CLX750>(app::SensorId::LX750);
    ASSERT_NE(lx750, nullptr);
    CListener sink;
    CLX750::Settings s = lx750->GetSettings();
    s.DestPort = sink.Port();
    s.EchoTraceDatagram = s.EchogramDatagram = s.ParameterDatagram = 1;
    s.EchogramSurfaceCount = 5;
    s.EchogramBottomCount = 3;
    lx750->ApplySettings(s);

    const std::vector<SSent> sent = ReplayCollecting(sink, false);
    CEchoSounder* sounder = program->Operation().GetEchoSounder();
    ASSERT_NE(sounder, nullptr);
    ASSERT_EQ(sounder->GetChannelCount(), 6);

    ExpectParameters(sent, expected);
    ExpectEchoTraces(sent, *sounder, expected.back().first);
    std::map<std::string, std::string> echogramChannels;
    for (const SSent& d : sent)
        if (d.d.kind == zv::sim::SLX750Datagram::Kind::Echogram) {
            ExpectEchogramWindow(d.d);
            echogramChannels[d.d.time] += d.d.channel;
        }
    EXPECT_EQ(echogramChannels.size(), expected.size());
    for (const auto& [time, channels] : echogramChannels)
        EXPECT_EQ(channels, "123456") << time;
    Stop();
}

}  // namespace
