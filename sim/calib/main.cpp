// zvcalibsim: a calibration component of our own, served as a local server.
//
//   zvcalibsim --register [--log FILE] [--fail-frequency N] [--delay-ms N] [--exit-after N]
//   zvcalibsim --unregister
//
// --register enters the component in the classes hive with this program and
// the options given, so that the program's "Calibration..." starts it; the
// runtime then runs it with "-Embedding". Each call is a line of the log
// (standard error without --log). --fail-frequency N refuses "Frequency"
// the first N times, --delay-ms N answers every call N ms late, and
// --exit-after N ends the process on call N, unanswered.
#include "sim/calib/CalibrationSimulator.h"
#include "sim/support/SimCommandLine.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: zvcalibsim --register [--log FILE] [--fail-frequency N] [--delay-ms N] [--exit-after N]\n"
    "       zvcalibsim --unregister\n"
    "A calibration component served as a local server: --register enters it in the\n"
    "classes hive with the options given; the component runtime starts it with\n"
    "-Embedding. Every call is written as a line to FILE (standard error without it).\n";

std::string SelfPath()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    path[n] = 0;
    return path;
}

// A count from 0 to 100000000, in the words the component's users know.
CSimCommandLine::Check Count(const std::string& name, int& target)
{
    return [name, &target](const std::string& text) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || v < 0 || v > 100000000)
            return name + ": not a count: " + text;
        target = static_cast<int>(v);
        return std::string();
    };
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace zv::calib;
    SOptions options;
    bool registering = false, unregistering = false, embedding = false;
    CSimCommandLine line("zvcalibsim", kUsage);
    line.Flag(kEmbeddingArgument, embedding);
    line.Option("--log", [&options](const std::string& value) {
        options.log = value;
        return true;
    });
    line.Checked("--fail-frequency", Count("--fail-frequency", options.failFrequency));
    line.Checked("--delay-ms", Count("--delay-ms", options.delayMs));
    line.Checked("--exit-after", Count("--exit-after", options.exitAfter));
    line.Flag("--register", registering);
    line.Flag("--unregister", unregistering);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    if (unregistering) {
        SComClassRegistration reg{kCalibrationClass, nullptr, nullptr, nullptr, nullptr, nullptr};
        return SUCCEEDED(UnregisterComClass(reg)) ? 0 : 1;
    }
    if (registering) {
        std::string command = QuoteCommandLineWord(SelfPath());
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--register") != 0)
                command += " " + QuoteCommandLineWord(argv[i]);
        if (FAILED(RegisterLocalServer(kCalibrationClass, "Calibration component (simulated)", command))) {
            std::fprintf(stderr, "zvcalibsim: cannot write the classes hive\n");
            return 1;
        }
        return 0;
    }
    if (!IsLocalServerStart(argc, argv)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    SLocalServerClass component;
    component.clsid = kCalibrationClass;
    component.interfaces = {kCalibrationInterface};
    component.create = [options] { return std::make_unique<CCalibrationSimulator>(options); };
    return RunLocalServer(component);
}
