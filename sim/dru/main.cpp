// zvdrusim: the simulated DRU card and its driver, as the service manager
// runs a driver (platform/ServiceControl.h):
//
//   zvdrusim [options] <service key> <control socket>
//
//   --no-card             no card answers (id 4095)
//   --card-id=N           the card's id word (default 1: hydrography)
//   --in-use              the driver reports the card in use by a sounder
//   --hardware-error      status 8 reports a hardware error
//   --driver-error        status 32 reports a driver error
//   --block-us=N          one sample block every N microseconds (1200)
//   --queue-blocks=N      blocks kept for a reader at most (64)
//   --start-sample=N      the high-frequency sample of its block at which a
//                         ping starts (0-239, default 0)
//   --bottom-high=N       the bottom's ping sample, high frequency (6000)
//   --bottom-low=N        the bottom's ping sample, low frequency (1200)
//   --fault=NAME[@N]      a fault at ping N (default: the first): bad-block,
//                         counter-jump, stall, ignored-trigger, failed-write,
//                         failed-read, hardware-error, driver-error
//   --overrun-file=PATH   where the count of blocks lost because no one read
//                         them in time is written, once there are some
//
// It reads its parameters under the service key of the machine hive, serves
// the device in the folder ZELVAR_DEVICE_DIR names, writes "READY" on
// standard output, and runs until it is unloaded through its control socket
// (or interrupted, when run by hand). SIGUSR1 makes the card ignore every
// trigger from then on, SIGUSR2 makes its triggers start pings again. To
// stand in for the card's driver file, link it (or a script that runs it
// with options) as the service's image file.
#include "platform/DriverProcess.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "sim/dru/DruSimulator.h"
#include "sim/support/SimCommandLine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

CDruSimulator* g_simulator = nullptr;

void OnSignal(int)
{
    if (g_simulator != nullptr)
        g_simulator->Stop();
}

void OnTriggerSignal(int signal)
{
    if (g_simulator != nullptr)
        g_simulator->Card().IgnoreTriggers(signal == SIGUSR1);
}

// The driver's I/O base address parameter; none when it cannot be read, so
// that the card is not found.
DWORD ReadIoBase(const std::string& serviceKey)
{
    DWORD value = 0xFFFFFFFF;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (serviceKey + "\\Parameters").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD type = 0;
    DWORD read = 0;
    DWORD size = sizeof read;
    if (RegQueryValueEx(key, "IoBaseAddress", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof read)
        value = read;
    RegCloseKey(key);
    return value;
}

constexpr const char* kUsage =
    "usage: zvdrusim [--no-card] [--card-id=N] [--in-use] [--hardware-error] [--driver-error]\n"
    "                [--block-us=N] [--queue-blocks=N] [--start-sample=N] [--bottom-high=N]\n"
    "                [--bottom-low=N] [--fault=NAME[@N]]... [--overrun-file=PATH]\n"
    "                <service key> <control socket>\n"
    "faults: bad-block, counter-jump, stall, ignored-trigger, failed-write, failed-read,\n"
    "        hardware-error, driver-error\n"
    "SIGUSR1: every trigger from then on starts no ping; SIGUSR2: triggers start pings again\n";

// A decimal (or 0x hexadecimal) number from min to max, and nothing else.
bool Number(const std::string& text, unsigned long min, unsigned long max, unsigned long& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

struct FaultAt
{
    CDruCard::Fault fault;
    unsigned ping;
};

// "stall@10", or "stall" for the first ping.
bool ParseFault(const std::string& text, FaultAt& fault)
{
    const std::size_t at = text.find('@');
    unsigned long ping = 1;
    if (at != std::string::npos && !Number(text.substr(at + 1), 1, 0xFFFFFFFF, ping))
        return false;
    fault.ping = static_cast<unsigned>(ping);
    return CDruCard::FaultByName(text.substr(0, at), fault.fault);
}

// A decimal or 0x hexadecimal option from min to max, into target.
template <typename T>
void Whole(CSimCommandLine& line, const char* name, unsigned long min, unsigned long max, T& target)
{
    line.Option(name, [min, max, &target](const std::string& text) {
        unsigned long n = 0;
        if (!Number(text, min, max, n))
            return false;
        target = static_cast<T>(n);
        return true;
    });
}

struct SOptions
{
    CDruSimulator::Settings settings;
    std::vector<std::string> positional;
    std::vector<FaultAt> faults;
};

void AddOptions(CSimCommandLine& line, SOptions& o)
{
    CDruSimulator::Settings& s = o.settings;
    line.Flag("--no-card", s.noCard);
    line.Flag("--in-use", s.inUse);
    line.Flag("--hardware-error", s.hardwareError);
    line.Flag("--driver-error", s.driverError);
    Whole(line, "--card-id", 0, 0xFFFF, s.cardId);
    Whole(line, "--block-us", 1, 10000000, s.blockPeriodUs);
    Whole(line, "--queue-blocks", 1, 100000, s.queueBlocks);
    Whole(line, "--start-sample", 0, CDruBlockEncoder::kHighSamples - 1, s.startSample);
    Whole(line, "--bottom-high", 0, 0xFFFFFFFF, s.bottomSampleHigh);
    Whole(line, "--bottom-low", 0, 0xFFFFFFFF, s.bottomSampleLow);
    line.Option("--fault", [&o](const std::string& text) {
        FaultAt fault{};
        if (!ParseFault(text, fault))
            return false;
        o.faults.push_back(fault);
        return true;
    });
    line.Option("--overrun-file", [&s](const std::string& text) {
        s.overrunPath = text;
        return !text.empty();
    });
    line.Others([&o](const std::string& arg) {
        o.positional.push_back(arg);
        return std::string();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    SOptions o;
    CSimCommandLine line("zvdrusim", kUsage);
    AddOptions(line, o);
    if (!line.Parse(argc, argv))
        return line.ExitCode();
    const std::vector<std::string>& positional = o.positional;
    if (positional.size() != 2 || positional[0].empty() || positional[1].empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    CDruSimulator::Settings& settings = o.settings;
    settings.deviceFolder = CPaths::DeviceFolder();
    settings.controlPath = positional[1];
    settings.ioBase = ReadIoBase(positional[0]);
    RegistryResetStore();  // the hive stays closed while the driver runs

    std::signal(SIGPIPE, SIG_IGN);
    CDruSimulator simulator(settings);
    for (const FaultAt& f : o.faults)
        simulator.Card().SetFault(f.fault, f.ping);
    std::string error;
    if (!simulator.Open(error)) {
        std::fprintf(stderr, "zvdrusim: %s\n", error.c_str());
        return 1;
    }
    g_simulator = &simulator;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnTriggerSignal);
    std::signal(SIGUSR2, OnTriggerSignal);
    // Ready; whoever waited for it need not hear more.
    const std::string ready = std::string(CDriverProcess::kReadyLine) + "\n";
    if (write(STDOUT_FILENO, ready.data(), ready.size()) != static_cast<ssize_t>(ready.size()))
        return 1;
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    simulator.Run();
    g_simulator = nullptr;
    return 0;
}
