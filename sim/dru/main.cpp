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
//
// It reads its parameters under the service key of the machine hive, serves
// the device in the folder ZELVAR_DEVICE_DIR names, writes "READY" on
// standard output, and runs until it is unloaded through its control socket
// (or interrupted, when run by hand). To stand in for the card's driver
// file, link it (or a script that runs it with options) as the service's
// image file.
#include "platform/DriverProcess.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "sim/dru/DruSimulator.h"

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

int Usage()
{
    std::fprintf(stderr, "usage: zvdrusim [--no-card] [--card-id=N] [--in-use] [--hardware-error] [--driver-error]\n"
                         "                [--block-us=N] [--queue-blocks=N] [--start-sample=N] [--bottom-high=N]\n"
                         "                [--bottom-low=N] [--fault=NAME[@N]]... <service key> <control socket>\n"
                         "faults: bad-block, counter-jump, stall, ignored-trigger, failed-write, failed-read,\n"
                         "        hardware-error, driver-error\n");
    return 2;
}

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

// "--name=value": the value when a is that option.
bool Option(const std::string& a, const char* name, std::string& value)
{
    const std::string prefix = std::string(name) + "=";
    if (a.rfind(prefix, 0) != 0)
        return false;
    value = a.substr(prefix.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    CDruSimulator::Settings settings;
    std::vector<std::string> positional;
    std::vector<FaultAt> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string value;
        unsigned long n = 0;
        FaultAt fault{};
        if (a == "--no-card")
            settings.noCard = true;
        else if (a == "--in-use")
            settings.inUse = true;
        else if (a == "--hardware-error")
            settings.hardwareError = true;
        else if (a == "--driver-error")
            settings.driverError = true;
        else if (Option(a, "--card-id", value) && Number(value, 0, 0xFFFF, n))
            settings.cardId = static_cast<WORD>(n);
        else if (Option(a, "--block-us", value) && Number(value, 1, 10000000, n))
            settings.blockPeriodUs = static_cast<unsigned>(n);
        else if (Option(a, "--queue-blocks", value) && Number(value, 1, 100000, n))
            settings.queueBlocks = n;
        else if (Option(a, "--start-sample", value) && Number(value, 0, CDruBlockEncoder::kHighSamples - 1, n))
            settings.startSample = n;
        else if (Option(a, "--bottom-high", value) && Number(value, 0, 0xFFFFFFFF, n))
            settings.bottomSampleHigh = static_cast<unsigned>(n);
        else if (Option(a, "--bottom-low", value) && Number(value, 0, 0xFFFFFFFF, n))
            settings.bottomSampleLow = static_cast<unsigned>(n);
        else if (Option(a, "--fault", value) && ParseFault(value, fault))
            faults.push_back(fault);
        else if (a.rfind("--", 0) == 0)
            return Usage();
        else
            positional.push_back(a);
    }
    if (positional.size() != 2 || positional[0].empty() || positional[1].empty())
        return Usage();
    settings.deviceFolder = CPaths::DeviceFolder();
    settings.controlPath = positional[1];
    settings.ioBase = ReadIoBase(positional[0]);
    RegistryResetStore();  // the hive stays closed while the driver runs

    std::signal(SIGPIPE, SIG_IGN);
    CDruSimulator simulator(settings);
    for (const FaultAt& f : faults)
        simulator.Card().SetFault(f.fault, f.ping);
    std::string error;
    if (!simulator.Open(error)) {
        std::fprintf(stderr, "zvdrusim: %s\n", error.c_str());
        return 1;
    }
    g_simulator = &simulator;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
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
