// The program with a unit that cannot ping beside one that can, inside a
// network namespace of the test's own: a QY42 unit that refuses the PC, a
// wide-band unit that never answers (the operator gives up the search for
// it) and a GEO unit that stays silent after its triggers. The working unit,
// a simulated QY42 at another address, pings on beside each of them and its
// channel finds the bottom the simulator put in its samples.
#include "sim/geo/GeoSimulator.h"
#include "sim/qy42/QY42Simulator.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationControl.h"
#include "transceivers/GEO.h"
#include "transceivers/NVU.h"
#include "transceivers/QY42.h"
#include "transceivers/TransceiverInstallation.h"

#include "app/Pelmaris.h"
#include "app/tests/ShellTestSupport.h"
#include "app/ui/MainFrame.h"
#include "app/ui/tests/QtTestSupport.h"
#include "base/RegistrySupport.h"
#include "engine/Channel.h"
#include "program/tests/ProgramChild.h"
#include "program/tests/TestProgram.h"
#include "testsupport/NetNamespace.h"
#include "testsupport/qy42/QY42LinkFixture.h"
#include "transceivers/ui/SearchNVU.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

using namespace shelltest;

namespace {

using nettest::Checks;

constexpr std::uint32_t kDeadAddress = 0x7F000002;     // 127.0.0.2
constexpr std::uint32_t kWorkingAddress = 0x7F000003;  // 127.0.0.3
// The working unit's samples: 0.1 ms at 1500 m/s.
constexpr double kSampleDistance = 0.075;

enum class Dead { RefusingQY42, SilentNvu, SilentGeo };

struct Row
{
    Dead dead;
    const char* model;
    const char* name;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.name;
}

// The unit that cannot ping, installed beside the working one under its own
// name.
CTrList DeadUnitEntry(Dead dead)
{
    CTrList e;
    e.channelNo = 1;
    e.unitAddress = kDeadAddress;
    e.frequencyKHz = 38.0;
    e.frequency = 38000.0;
    e.txPower = 1000.0;
    e.minMedMaxTxPower = "100 500 1000";
    e.sampleInterval = "0.0001";
    e.minMedMaxPulseLength = "0.0001 0.0002 0.0004 0.0008 0.0016";
    e.gain = "26";
    std::string description;
    switch (dead) {
    case Dead::RefusingQY42:
        e.transceiverId = "QY42-B";
        e.type = TransceiverType::QY42;
        description = "T38 38 kHz refusing";
        break;
    case Dead::SilentNvu:
        e.transceiverId = "NVU1";
        e.type = TransceiverType::NVU;
        e.fpaDec = 200.0;
        description = "T38 38 kHz wide-band";
        break;
    case Dead::SilentGeo:
        e.transceiverId = "GEO";
        e.type = TransceiverType::GEO;
        description = "T38 38 kHz GEO";
        break;
    }
    e.FormatDescription(&description, e.type);
    return e;
}

void InstallUnits(const Row& row)
{
    CRegistrySupport reg;
    if (!reg.OpenRootKeys(std::string("Zelvar\\EchoSounder\\") + row.model + "\\1.0\\"))
        return;
    CTransceiverInstallation installation;
    installation.Initialize();
    HKEY key = installation.OpenChannelsKey();
    installation.WriteChannelEntry(zv::test::QY42ChannelEntry(kWorkingAddress), key);
    installation.WriteChannelEntry(DeadUnitEntry(row.dead), key);
    reg.CloseKey(key);
    reg.CloseRootKeys();
}

// The first unit of the type in the sounder that passes the test.
template <class Unit>
Unit* FindUnit(CEchoSounder& sounder, const std::function<bool(Unit&)>& is)
{
    for (int t = 0; t < sounder.GetTransceiverCount(); ++t)
        if (auto* unit = dynamic_cast<Unit*>(sounder.GetTransceiver(t)); unit && is(*unit))
            return unit;
    return nullptr;
}

// The unit beside the working one that cannot ping, simulated: the
// refusing unit answers the version request with its refusal; the silent
// GEO unit takes its start and the trigger broadcasts and sends nothing
// back; nothing answers at the wide-band unit's address.
struct SDeadUnit
{
    CQY42Simulator* qy42 = nullptr;
    CGeoSimulator* geo = nullptr;
};

bool StartTheDeadUnit(CProgramChild& child, const Row& row, SDeadUnit& dead)
{
    if (row.dead == Dead::RefusingQY42) {
        CQY42Simulator::Settings refusing;
        refusing.address = kDeadAddress;
        refusing.refuse = true;
        dead.qy42 = child.StartSimulator<CQY42Simulator>(refusing, "refusing unit on 127.0.0.2");
        return dead.qy42 != nullptr;
    }
    if (row.dead == Dead::SilentGeo) {
        CGeoSimulator::Settings geo;
        geo.address = kDeadAddress;
        geo.channels = 1;
        dead.geo = child.StartSimulator<CGeoSimulator>(geo, "silent GEO unit on 127.0.0.2");
        if (dead.geo)
            dead.geo->SetFault(CGeoSimulator::Fault::Silent);
        return dead.geo != nullptr;
    }
    return true;
}

// The unit that cannot ping is in the sounder as the row says, and the
// operator was told; `searches` the searches the operator gave up.
void CheckTheDeadUnit(Checks& check, const Row& row, app::CProgram& program, CEchoSounder& sounder,
                      const SDeadUnit& simulated, int searches)
{
    switch (row.dead) {
    case Dead::RefusingQY42: {
        const CQY42* dead = FindUnit<CQY42>(sounder, [](CQY42& q) { return q.IsRefused(); });
        if (check(dead, "the refusing unit is in the sounder and never pings"))
            check(dead->CannotPing(), "the refusing unit is in the sounder and never pings");
        for (const auto& code : simulated.qy42->GetReceivedCodes())
            check.Equal(code, "VR", "only version requests reached the refusing unit, not " + code);
        break;
    }
    case Dead::SilentNvu: {
        const CNVU* dead = FindUnit<CNVU>(sounder, [](CNVU&) { return true; });
        if (check(dead, "the wide-band unit is in the sounder, given up on") &&
            check(!dead->IsRunning(), "the wide-band unit is in the sounder, given up on"))
            check(dead->CannotPing(), "the wide-band unit is in the sounder, given up on");
        check.Equal(searches, 1, "the operator gave up one search, not " + std::to_string(searches));
        break;
    }
    case Dead::SilentGeo: {
        const CGEO* dead = FindUnit<CGEO>(sounder, [](CGEO&) { return true; });
        if (check(dead, "the GEO unit lost contact and delivered no ping") &&
            check(dead->IsRunning(), "the GEO unit lost contact and delivered no ping") &&
            check.AtLeast(dead->GetContactLosses(), 1u, "the GEO unit lost contact and delivered no ping"))
            check.Equal(dead->GetPingsCompleted(), 0u, "the GEO unit lost contact and delivered no ping");
        if (dead)
            check.Equal(dead->SilenceDeadlineMs(), 800u, "the GEO unit waits as long as the sounder for its trigger");
        // Started once, and told again where to send at each deadline its
        // loss was told.
        const std::uint64_t losses = dead ? dead->GetContactLosses() : 0;
        check(WaitFor([&] { return simulated.geo->GetStarts() >= 1 + losses; }, 10000),
              "the GEO unit was started, and again at each loss: " + std::to_string(simulated.geo->GetStarts()));
        check.AtLeast(simulated.geo->GetTriggers(), 1u, "the GEO unit was started and triggered");
        app::CStatus* status = program.Frame() ? program.Frame()->GetStatus() : nullptr;
        if (check(status,
                  "the lost contact reaches the status bar, not: " + (status ? status->CurrentStatusText() : "")))
            check(WaitFor([&] { return status->CurrentStatusText() == "Lost contact with GEO transceiver"; }, 20000),
                  "the lost contact reaches the status bar, not: " + (status ? status->CurrentStatusText() : ""));
        break;
    }
    }
}

int RunBeside(const Row& row)
{
    CProgramChild child;
    Checks& check = child.check;
    child.RouteBroadcasts();

    CQY42Simulator::Settings working;
    working.address = kWorkingAddress;
    if (!child.StartSimulator<CQY42Simulator>(working, "working unit on 127.0.0.3"))
        return check.failures;
    SDeadUnit dead;
    if (!StartTheDeadUnit(child, row, dead))
        return check.failures;
    InstallUnits(row);

    auto options = TestProgramOptions({row.model});
    options.unitTimings.receiveWaitMs = 300;
    options.unitTimings.geoStartPauseMs = 50;
    options.unitTimings.geoSilenceMs = 500;
    // The silent GEO unit is given up once the sounder has waited for its
    // trigger as long as it would for an internal one, longer than the
    // unit's own deadline.
    options.triggerTimeouts.internal = 8000000;  // 0.8 s
    options.unitTimings.timeoutLogPath.clear();
    auto program = MakeProgram(std::move(options));
    COperationControl& operation = program->Operation();

    // The operator gives up the search for the wide-band unit; a search for
    // any other unit ends by itself once the unit answers.
    int searches = 0;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CSearchNVU*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->IsAnimating() || dialog->property("seen").toBool())
            return;
        const std::string text =
            dialog->findChild<QLabel*>(QString::number(CSearchNVU::IDC_TEXT))->text().toStdString();
        if (row.dead != Dead::SilentNvu || text != "Wait for response from 127.0.0.2")
            return;
        dialog->setProperty("seen", true);
        ++searches;
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    operatorHand.start();

    if (!check(program->Start(), "program started"))
        return check.failures;
    CEchoSounder* sounder = nullptr;
    CQY42* unit = nullptr;
    check(WaitFor(
              [&] {
                  sounder = operation.GetEchoSounder();
                  unit = sounder ? FindUnit<CQY42>(*sounder, [](CQY42& q) { return q.IsRunning(); }) : nullptr;
                  return unit != nullptr;
              },
              30000),
          "the sounder runs the working unit");
    if (!unit)
        return check.failures;
    CChannel* channel = unit->GetChannel();
    check(WaitFor([&] { return unit->GetPingsCompleted() >= 20 && sounder->GetPingCount() >= 20; }, 60000),
          "the working unit pings on: " + std::to_string(unit->GetPingsCompleted()) + " of its pings, " +
              std::to_string(sounder->GetPingCount()) + " through the engine");
    if (check(channel,
              "its channel finds the bottom: " + std::to_string(channel ? channel->GetBottomDepth() : 0.0) + " m") &&
        check(WaitFor([&] { return channel->GetBottomDepth() > 0.0; }, 20000),
              "its channel finds the bottom: " + std::to_string(channel ? channel->GetBottomDepth() : 0.0) + " m"))
        check.Near(channel->GetBottomDepth(), working.bottomDepth, 2 * kSampleDistance,
                   "its channel finds the bottom: " + std::to_string(channel ? channel->GetBottomDepth() : 0.0) + " m");

    CheckTheDeadUnit(check, row, *program, *sounder, dead, searches);

    child.Stop(*program);
    operatorHand.stop();
    return check.failures;
}

class ProgramUnitsNotReady : public testing::TestWithParam<Row>
{};

TEST_P(ProgramUnitsNotReady, TheWorkingUnitPingsOnBesideAUnitThatCannotPing)
{
    const Row row = GetParam();
    nettest::RunNamespaceTest([row] { return RunBeside(row); });
}

INSTANTIATE_TEST_SUITE_P(Units, ProgramUnitsNotReady,
                         testing::Values(Row{Dead::RefusingQY42, "QY310", "RefusingQY42"},
                                         Row{Dead::SilentNvu, "QYNVU", "SilentNvu"},
                                         Row{Dead::SilentGeo, "QY310", "SilentGeo"}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
