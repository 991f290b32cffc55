// The road a user takes to a unit, shared by the tests that take it: the
// simulated unit as the README starts it, a machine of the road's own, the
// files the build places beside the program, and the unit installed with
// "Transceiver..." (a QY42 unit's channel entered with zvreg first, a GEO
// unit's deck unit enabled in the dialog). A test target that includes it
// defines ZVREG_PATH.
#pragma once

#include "sim/hxu/HxuSimulator.h"
#include "sim/nvu/NvuSimulator.h"
#include "sounder/EchoSounder.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/UnitTimings.h"
#include "transceivers/ui/TransceiverInstallDlg.h"

#include "app/tests/ShellTestSupport.h"
#include "app/ui/tests/QtTestSupport.h"
#include "platform/TempMachine.h"
#include "program/Program.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestProgram.h"

#include <QCheckBox>
#include <QSpinBox>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace shelltest {

// Where the road's simulated unit answers.
inline constexpr std::uint32_t kRoadUnitAddress = 0x7F000002;  // 127.0.0.2

// The sounder once it has pinged `pings` times; null when it has not.
inline CEchoSounder* PingingSounder(app::CProgram& program, std::uint64_t pings)
{
    CEchoSounder* sounder = nullptr;
    return CProgramChild::AwaitPings(program, pings, sounder, 60000) ? sounder : nullptr;
}

// What every road shares, inside its network namespace: a machine of the
// road's own (hives, data root, device folder), loopback as the PC's one
// adapter with the broadcasts on it, and the boxes answered and recorded.
class CRoad : public CProgramChild
{
public:
    CRoad() : CProgramChild(kBoxesAnswered) { RouteBroadcasts(); }

    std::unique_ptr<app::CProgram> StartProgram(const char* model, const UnitTimings& timings)
    {
        auto options = TestProgramOptions({model});
        options.unitTimings = timings;
        return Start(std::move(options), std::string(model) + " started");
    }

    CTempMachine machine;

private:
    ScopedEnv m_adapters{"ZELVAR_ADAPTERS", "127.0.0.1/8"};
};

// The units' waits, short enough for a test.
inline UnitTimings NetworkUnitTimings()
{
    UnitTimings t;
    t.receiveWaitMs = 300;
    t.stepDelayMs = 2;
    t.setupDelayMs = 20;
    t.hxuStartPauseMs = 0;
    t.geoStartPauseMs = 50;
    t.druStartPauseMs = 0;
    t.druSettleMs = 10;
    t.timeoutLogPath.clear();
    return t;
}

// A simulated unit of the road's address, as it comes otherwise.
template <typename Simulator>
typename Simulator::Settings RoadUnit()
{
    typename Simulator::Settings settings;
    settings.address = kRoadUnitAddress;
    return settings;
}

// The README's HXU unit: "HXU-H 1" with its Ethernet address, heard on the
// broadcast port, found by the search of QY310 through the loopback adapter.
inline CHxuSimulator::Settings ReadmeHxuUnit()
{
    CHxuSimulator::Settings settings = RoadUnit<CHxuSimulator>();
    settings.identity = "HXU-H 1";
    settings.ethernet = "0010F3A1B2C3";
    settings.broadcastPort = CTransceiverInstallation::kUnitPort;
    return settings;
}

// The README's wide-band unit: found by the search of QYNVU on the
// discovery port.
inline CNvuSimulator::Settings ReadmeNvuUnit()
{
    CNvuSimulator::Settings settings = RoadUnit<CNvuSimulator>();
    settings.discoveryPort = CTransceiverInstallation::kDiscoveryPort;
    return settings;
}

inline bool Zvreg(const std::string& arguments)
{
    return std::system((std::string("'") + ZVREG_PATH + "' " + arguments).c_str()) == 0;
}

// A QY42 unit answers no search: its channel entered with "zvreg import" of
// the file the README imports, which gives the road's unit address.
inline bool ImportQY42Channel(CRoad& road)
{
    const std::filesystem::path entry = ZELVAR_QY42_UNIT_REG;
    return road.check(Zvreg("import '" + entry.string() + "'"), "zvreg import of the unit's channel");
}

// A QY42 unit of one's own entered as the README says: a copy of the
// README's file given the unit's TransceiverID, address and Ethernet
// address (in the key's name too), imported with zvreg.
struct SOwnQY42Unit
{
    std::string id;
    std::uint32_t address = 0;
    std::string ethernet;  // 12 hexadecimal digits
};

inline bool ImportOwnQY42Channel(CRoad& road, const SOwnQY42Unit& unit)
{
    std::ifstream in(ZELVAR_QY42_UNIT_REG);
    std::ostringstream text;
    text << in.rdbuf();
    std::string entry = text.str();
    char address[9];
    std::snprintf(address, sizeof address, "%08x", unit.address);
    const std::pair<std::string, std::string> own[] = {
        {"kHz 020000004201 1]", "kHz " + unit.ethernet + " 1]"},
        {"\"TransceiverID\"=sz:\"QY42 1\"", "\"TransceiverID\"=sz:\"" + unit.id + "\""},
        {"\"HXUIPAddress\"=dword:7f000002", std::string("\"HXUIPAddress\"=dword:") + address},
        {"\"EthernetAddress\"=sz:\"020000004201\"", "\"EthernetAddress\"=sz:\"" + unit.ethernet + "\""},
    };
    for (const auto& [file, copy] : own) {
        const std::size_t at = entry.find(file);
        if (!road.check(at != std::string::npos, "the README's QY42 entry holds " + file))
            return false;
        entry.replace(at, file.size(), copy);
    }
    const std::filesystem::path copy = road.env.Root() / (unit.id + ".reg");
    std::ofstream(copy) << entry;
    return road.check(Zvreg("import '" + copy.string() + "'"), "zvreg import of " + unit.id + "'s channel");
}

// In the installation dialog: "Enable deck unit" with the road's unit
// address as the deck unit's; the next "Transceiver..." finds the tow fish
// it names.
inline void EnableTheDeckUnit(CTransceiverInstallDlg& dialog)
{
    const int octets[4] = {127, 0, 0, 2};
    for (int i = 0; i < 4; ++i)
        dialog.findChild<QSpinBox*>(QString("octet_%1").arg(i))->setValue(octets[i]);
    Control<QCheckBox>(dialog, CTransceiverInstallDlg::kEnableDeckUnitId)->click();
}

}  // namespace shelltest
