// The simulated serial sensors as a program of their own, for tests over a
// socat pair of pseudo-terminals and for trying the program by hand: the
// sentences of position, speed, time, heading, depth and water temperature,
// the motion sensor's lines and telegrams, the net sensors' lines, and with
// --probe the sound velocity probe, which also sends profiles. Its options
// are those of Usage(), which "--help" prints with every kind it sends.
#include "sim/sensors/ProfileTexts.h"
#include "sim/sensors/SensorSimulator.h"
#include "sim/support/SimCommandLine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using zv::sim::CSensorSimulator;
using zv::sim::SSensorScene;

namespace {

// Usage() appends the kinds from SentenceKinds() to this text, so the list of kinds is never
// written out here.
constexpr const char* kUsage = "usage: zvsensorsim --once KIND [VALUE...]\n"
                               "       zvsensorsim --port PATH [--send KIND,KIND...] [--mode MODE] [--rate HZ]\n"
                               "           [--baud N] [--no-read] [--seconds S] [--depth M] [--heading DEG]\n"
                               "           [--speed KN] [--opening M] [--lat DDMM.MMMM] [--lon DDDMM.MMMM]\n"
                               "           [--motion HEAVE_M,PERIOD_S,ROLL_DEG,PITCH_DEG]\n"
                               "           [--probe] [--velocity M_S] [--gradient M_S_PER_M] [--cast-depth M]\n"
                               "           [--step M] [--temperature C]\n"
                               "       zvsensorsim --profile KIND [--udp PORT] [--pieces N] [--spacing M]\n"
                               "           [--velocity M_S] [--gradient M_S_PER_M] [--cast-depth M]\n"
                               "--once prints one sentence of the kind (HDT 123.4, VTG 5.5, DPT 42.0,\n"
                               "MTW 12.5, MOTION-ASCII heave roll pitch [invalid], PKVR d1 d2 d3, ...);\n"
                               "binary telegrams as they go on the line.\n"
                               "--port sends rounds of the kinds on the line and prints each depth telegram\n"
                               "read back from it as \"<type> <channel> <metres>\". With --probe it is also a\n"
                               "sound velocity probe: it answers each poll (\"S\") with a line at its depth,\n"
                               "and \"M\" starts a cast lowered a step a round.\n"
                               "--profile prints a sound velocity profile as the text of its kind (S10, CALC,\n"
                               "SvPlus, PROFILE_HEADER, SV), or sends it to PORT on 127.0.0.1 in up to N\n"
                               "datagrams (only S10 and CALC, which end with a mark, are cut).\n"
                               "Modes: rate, flood, garbage, nul, long, half, silence.\n";

std::string Usage()
{
    // Each kind gets one leading blank: for kinds HDT and VTG the text would end "Kinds: HDT VTG"
    // and a newline.
    std::string usage = std::string(kUsage) + "Kinds:";
    for (const std::string& kind : zv::sim::SentenceKinds())
        usage += " " + kind;
    return usage + "\n";
}

// Set by the signal handler and read by the watching thread: a lock-free
// atomic serves both (a volatile flag is no synchronisation between threads).
std::atomic<bool> g_stop{false};
// A signal handler may only touch an atomic that is lock-free, so the build fails where this one
// would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free);
void OnSignal(int)
{
    g_stop = true;
}

// True only when strtod used some text and stopped at its end: "12.5" passes, while "12.5x" and ""
// fail. value is written even on failure, so callers use it only after a true.
bool Real(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// The values a kind of --once takes, into the scene.
bool SetValues(const std::string& kind, const std::vector<double>& v, SSensorScene& scene)
{
    // With no values the scene keeps what the options set, so "--once HDT" sends the heading of
    // --heading or its default.
    if (v.empty())
        return true;
    // Motion kinds take up to three values in the order heave, roll, pitch: "MOTION-ASCII 0.5 2
    // -1" sets all three and leaves the sample valid, and five values are refused.
    if (kind.rfind("MOTION-", 0) == 0) {
        if (v.size() > 4)
            return false;
        double* places[] = {&scene.heave, &scene.roll, &scene.pitch};
        for (std::size_t i = 0; i < v.size() && i < 3; ++i)
            *places[i] = v[i];
        // A fourth value of 0 marks the sample invalid.
        scene.motionValid = v.size() < 4 || v[3] != 0.0;
        return true;
    }
    // Up to three net depths, one per place; a fourth makes the call fail, though the first three
    // are already written into the scene.
    if (kind == "PKVR" || kind == "PKVR-F") {
        for (std::size_t i = 0; i < v.size() && i < 3; ++i)
            scene.netDepth[i] = v[i];
        return v.size() <= 3;
    }
    // Every other kind takes exactly one value; a kind not named below fails here as well, so
    // TakeOnce reports it as bad values rather than as unknown.
    if (v.size() != 1)
        return false;
    const double value = v[0];
    if (kind == "HDT" || kind == "HDR" || kind == "HDG")
        scene.heading = value;
    else if (kind == "VTG")
        scene.speed = value;
    else if (kind == "DPT" || kind == "DBS" || kind == "DBT")
        scene.depth = value;
    else if (kind == "HFB")
        scene.opening = value;
    else if (kind == "MTW")
        scene.temperature = value;
    else
        return false;
    return true;
}

// "a,b,c,d" into the motion scene's heave amplitude and period, roll and
// pitch amplitudes.
bool ParseMotion(const std::string& text, zv::sim::SMotionScene& motion)
{
    double v[4] = {};
    // All four fields must scan and the period must be above zero; sscanf ignores text after the
    // fourth number, so "0.5,8,3,2x" is taken.
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]) != 4 || v[1] <= 0)
        return false;
    motion.heaveAmplitude = v[0];
    motion.heavePeriod = v[1];
    motion.rollAmplitude = v[2];
    motion.pitchAmplitude = v[3];
    return true;
}

// A real number option that accept takes, into target.
template <typename T, typename Accept>
void RealOption(CSimCommandLine& line, const std::string& name, Accept accept, T& target)
{
    // target is captured by reference and must outlive Parse; it is written only after the text
    // reads as a number and accept agrees, then cast to T, so a whole-number T drops the fraction.
    line.Option(name, [accept, &target](const std::string& text) {
        double v = 0.0;
        if (!Real(text.c_str(), v) || !accept(v))
            return false;
        target = static_cast<T>(v);
        return true;
    });
}

struct SOptions
{
    // s goes to the simulator as it stands after main's adjustments; water reaches s.probe only
    // with --probe.
    CSensorSimulator::Settings s;
    double seconds = 0.0;
    zv::sim::SProbeScene water;
    bool probe = false, noRead = false;
    std::string once;  // the kind of the one sentence asked for
    std::string profileKind;
    std::uint16_t udpPort = 0;  // none: print the profile
    unsigned pieces = 1;
    double spacing = 5.0;
};

// --once KIND [VALUE...]: the values into the scene; why not.
std::string TakeOnce(const std::vector<std::string>& args, SOptions& o)
{
    // args[0] always exists, since Parse only calls the rest option when an argument follows it.
    // The values go into the scene before the kind is encoded, so the check encodes with them.
    const std::string& kind = args[0];
    std::vector<double> values;
    for (std::size_t i = 1; i < args.size(); ++i) {
        double value = 0.0;
        if (!Real(args[i].c_str(), value))
            return "--once " + kind + ": bad value: " + args[i];
        values.push_back(value);
    }
    if (!SetValues(kind, values, o.s.scene))
        return "--once " + kind + ": bad values";
    if (!zv::sim::EncodeSentence(kind, o.s.scene))
        return "unknown kind: " + kind;
    o.once = kind;
    return {};
}

void AddSceneOptions(CSimCommandLine& line, SOptions& o)
{
    // any refuses infinities and NaN; positive keeps (0, 65535]; notNegative refuses only values
    // below zero.
    const auto any = [](double v) { return std::isfinite(v); };
    const auto positive = [](double v) { return v > 0 && v <= 65535; };
    const auto notNegative = [](double v) { return !(v < 0); };
    RealOption(line, "--velocity", any, o.water.surfaceVelocity);
    RealOption(line, "--gradient", any, o.water.gradient);
    RealOption(line, "--temperature", any, o.water.temperature);
    RealOption(line, "--cast-depth", positive, o.water.castDepth);
    RealOption(line, "--step", positive, o.water.step);
    RealOption(line, "--spacing", positive, o.spacing);
    line.Number("--udp", 1, 65535, o.udpPort);
    line.Number("--pieces", 1, 65535, o.pieces);
    RealOption(line, "--rate", notNegative, o.s.rateHz);
    // 4294967295 is the largest 32-bit unsigned value.
    line.Number("--baud", 0, 4294967295.0, o.s.baud);
    RealOption(line, "--seconds", notNegative, o.seconds);
    RealOption(line, "--depth", notNegative, o.s.scene.depth);
    RealOption(line, "--heading", notNegative, o.s.scene.heading);
    RealOption(line, "--speed", notNegative, o.s.scene.speed);
    RealOption(line, "--opening", notNegative, o.s.scene.opening);
    RealOption(line, "--lat", notNegative, o.s.scene.latitude);
    RealOption(line, "--lon", notNegative, o.s.scene.longitude);
}

void AddOptions(CSimCommandLine& line, SOptions& o)
{
    // --once takes every argument after it as its kind and values, so any other option must come
    // before it.
    line.Rest("--once", [&o](const std::vector<std::string>& args) { return TakeOnce(args, o); });
    line.Option("--port", [&o](const std::string& value) {
        o.s.port = value;
        return true;
    });
    // Each kind is checked by encoding it with the scene as set so far; kinds are appended to
    // o.s.kinds, so repeated --send options accumulate.
    line.Checked("--send", [&o](const std::string& list) {
        for (const std::string& kind : CSimCommandLine::Split(list)) {
            if (!zv::sim::EncodeSentence(kind, o.s.scene))
                return "unknown kind: " + kind;
            o.s.kinds.push_back(kind);
        }
        return std::string();
    });
    line.Checked("--mode", [&o](const std::string& mode) {
        return CSensorSimulator::ParseMode(mode, o.s.mode) ? std::string() : "unknown mode: " + mode;
    });
    line.Option("--motion", [&o](const std::string& value) {
        zv::sim::SMotionScene motion;
        if (!ParseMotion(value, motion))
            return false;
        o.s.motion = motion;
        return true;
    });
    line.Checked("--profile", [&o](const std::string& kind) {
        o.profileKind = kind;
        // The kind is kept before the check, which encodes it with no points.
        return zv::sim::EncodeProfileText(kind, {}) ? std::string() : "unknown profile kind: " + kind;
    });
    line.Flag("--probe", o.probe);
    line.Flag("--no-read", o.noRead);
    AddSceneOptions(line, o);
}

int PrintOnce(const SOptions& o)
{
    // The optional is dereferenced unchecked because TakeOnce already encoded this kind with this
    // scene. Binary telegrams go out byte for byte, since they may hold zero bytes; text sentences
    // get CR LF.
    const auto sentence = zv::sim::EncodeSentence(o.once, o.s.scene);
    if (zv::sim::IsBinaryKind(o.once))
        std::fwrite(sentence->data(), 1, sentence->size(), stdout);
    else
        std::printf("%s\r\n", sentence->c_str());
    return 0;
}

// The profile printed, or sent to the port in pieces.
int SendProfile(const SOptions& o, const CSimCommandLine& line)
{
    // The --profile check already encoded this kind, so the optional is taken as present.
    const std::string text = *zv::sim::EncodeProfileText(o.profileKind, zv::sim::ProfilePoints(o.water, o.spacing));
    if (o.udpPort == 0) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::string error;
    // A failed send ends with exit code 2 and the reason on standard error.
    if (!zv::sim::SendToLoopback(o.udpPort, zv::sim::ProfileDatagrams(o.profileKind, text, o.pieces), error))
        return line.Refuse(error);
    return 0;
}

// Sends on the line and prints the depth telegrams read back until the time
// is up or the process is told to stop.
int RunOnLine(CSensorSimulator::Settings s, double seconds, const CSimCommandLine& line)
{
    // Settings are taken by value; an Open failure leaves with exit code 2 before any handler or
    // thread exists.
    CSensorSimulator sim(s);
    std::string error;
    if (!sim.Open(error))
        return line.Refuse(error);
    // The lock serialises printing and flushing each line; the flush lets a reader on a pipe see
    // each telegram at once.
    std::mutex out;
    sim.onTelegram = [&](const zv::sim::SDepthTelegram& t, const std::string&) {
        std::lock_guard lock(out);
        // The printed depth includes the offset: type 1, channel 2, depth 40 and offset 0.5 print
        // "1 2 40.50".
        std::printf("%d %d %.2f\n", t.type, t.channel, t.depth + t.offset);
        std::fflush(stdout);
    };
    // Handlers are set only after Open, so a signal during Open still ends the process the default
    // way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The watcher checks every 20 ms for a signal or the deadline, where seconds of zero or less
    // means no deadline, and then stops the simulator.
    std::thread watch([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!g_stop && (seconds <= 0 || std::chrono::steady_clock::now() < end))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sim.Stop();
    });
    sim.Run();
    // If Run returns on its own, setting the flag lets the watcher leave its loop within 20 ms, so
    // join does not wait out the deadline.
    g_stop = true;
    watch.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions o;
    CSimCommandLine line("zvsensorsim", Usage());
    AddOptions(line, o);
    // Parse also returns false for --help, with exit code 0, so this path is not only for errors.
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    // --once wins over --profile, which wins over the line; only the line needs --port.
    if (!o.once.empty())
        return PrintOnce(o);
    if (!o.profileKind.empty())
        return SendProfile(o, line);
    if (o.noRead)
        o.s.read = false;
    // --probe turns reading back on even after --no-read, since the probe answers polls that
    // arrive on the line.
    if (o.probe) {
        o.s.probe = o.water;
        o.s.read = true;
    }
    if (o.s.port.empty())
        return line.Refuse("--port, --profile or --once is needed");
    return RunOnLine(o.s, o.seconds, line);
}
