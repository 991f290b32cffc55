/*
 * Answers the calls the display's documents, views and dialogs make, one interface at a time, by
 * forwarding them to the application, the environment, the external depth table, the channel links
 * and the sensor links. FrameContext hands this one object out under several roles, together with
 * the echogram and echo trace dialog sets it owns. The main frame is held through a QPointer, so
 * once the frame is destroyed the calls that need it do nothing or return 0. Each call that needs
 * the sounder fetches it again every time, and it returns false, an empty result or nothing when
 * no sounder is running.
 */
#include "program/ProgramDisplay.h"

#include "app/Pelmaris.h"
#include "app/SounderModel.h"
#include "app/ui/MainFrame.h"
#include "engine/Fish.h"
#include "engine/MultiPulse.h"
#include "program/ProgramChannelLinks.h"
#include "sensors/Environment.h"
#include "sensors/ExternalDepth.h"
#include "sensors/GeographicInfo.h"
#include "sounder/EchoSounder.h"

#include <algorithm>
#include <cstdint>

namespace app {

CProgramDisplay::CProgramDisplay(CPelmaris& application, CEnvironment& environment, CExternalDepth& externalDepth,
                                 const TRoleLink<IGeographicHistory>& geographic, CProgramChannelLinks& channelLinks,
                                 const PingerLink& pingerMode, const NetSensorsLink& netSensors)
    : m_application(application),
      m_environment(environment),
      m_externalDepth(externalDepth),
      m_geographic(geographic),
      m_channelLinks(channelLinks),
      m_pingerMode(pingerMode),
      m_netSensors(netSensors)
{}

void CProgramDisplay::SetMainFrame(CMainFrame* frame)
{
    m_frame = frame;
}

// Built for each layout: documents and views get this same object in several roles, and the
// channel menu is taken from the model's row.
SFrameContext CProgramDisplay::FrameContext(SounderModel model)
{
    SFrameContext context;
    context.documents.model = model;
    context.documents.echogramHost = this;
    context.documents.externalDepth = this;
    context.documents.depthHost = this;
    context.documents.echogramDialogs = &m_echogramDialogs;
    context.documents.echoTraceDialogs = &m_echoTraceDialogs;
    context.views.model = model;
    context.views.channelMenu = ModelRow(model).channelMenu;
    context.views.host = this;
    context.views.externalDepth = &m_externalDepth;
    // The echogram views size the history by the pings they show.
    context.views.geographicHistory = &m_geographic;
    context.views.markSources = this;
    context.views.echogramEnvironment = this;
    // Holds the address of the application's settings folder, so frames see later changes to it.
    context.settingsFolder = &m_application.SettingsFolder();
    return context;
}

double CProgramDisplay::GetTideCorrection() const
{
    return m_application.tide.load();
}

int CProgramDisplay::GetColourThreshold() const
{
    // Returns 0 when there is no frame or the frame has been destroyed.
    return m_frame ? m_frame->GetColourScheme() : 0;
}

double CProgramDisplay::GetFishConstant() const
{
    const CFish* fish = m_application.Sensor<CFish>(SensorId::Fish);
    // Falls back to the fish default when the program has no fish sensor.
    return fish ? fish->GetConstant() : CFish::kDefaultConvert;
}

bool CProgramDisplay::IsTrackingShown() const
{
    // The seventh switch of "Debug Trace...".
    return m_application.debugTrace[6] != 0;
}

std::vector<CChannel*> CProgramDisplay::GetChannels() const
{
    std::vector<CChannel*> channels;
    // Returns an empty list while no sounder is running.
    if (const CEchoSounder* sounder = m_application.GetEchoSounder())
        for (int i = 0; i < sounder->GetChannelCount(); ++i)
            channels.push_back(sounder->GetChannel(i));
    return channels;
}

CCalibrationLink::SStartResult CProgramDisplay::StartCalibration(CChannel& channel)
{
    CEchoSounder* sounder = m_application.GetEchoSounder();
    if (!sounder)
        return {};
    return sounder->StartCalibrationLink(channel);
}

bool CProgramDisplay::GetFixedInterval(double& seconds) const
{
    // When the fixed interval is off, seconds is left unchanged and the call returns false.
    if (!m_application.fixedInterval)
        return false;
    seconds = m_application.fixedIntervalTime;
    return true;
}

void CProgramDisplay::SetFixedInterval(double seconds)
{
    // Keeps the fixed-interval switch as it stands and changes only its time.
    m_application.SetFixedInterval(m_application.fixedInterval.load(), seconds);
}

bool CProgramDisplay::AddTimingCorrection(int delta)
{
    // The views ask on the user-interface thread, where the sounder is made
    // and deleted.
    CEchoSounder* sounder = m_application.GetEchoSounder();
    // Only a simple pinger takes a timing correction; any other sounder is left unchanged and
    // false is returned.
    if (!sounder || !sounder->IsSimplePinger())
        return false;
    // Clamps the delta to the 16-bit range before narrowing it: 40000 becomes 32767 and -50000
    // becomes -32768.
    sounder->AddTimingCorrection(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767)));
    return true;
}

void CProgramDisplay::AddPingCount(int delta)
{
    // Ignored while no sounder runs; the delta is clamped to 16 bits, as in AddTimingCorrection.
    if (CEchoSounder* sounder = m_application.GetEchoSounder())
        sounder->AddPingCount(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767)));
}

double CProgramDisplay::GetSoundVelocity() const
{
    return m_environment.GetSoundVelocity();
}

double CProgramDisplay::GetLevelTime() const
{
    return m_application.levelTime.load();
}

void CProgramDisplay::SetApplicationEchogramValue(int type)
{
    m_application.SetEchogramValue(type);
}

bool CProgramDisplay::GetSourceDepth(const std::string& name, double& depth) const
{
    return m_externalDepth.GetSourceDepth(name, depth);
}

std::vector<SExternalSource> CProgramDisplay::GetSources() const
{
    std::vector<SExternalSource> sources;
    // Lists every one of the kSources slots; each name comes back through the out parameter and
    // each depth as the return value.
    for (int n = 0; n < CExternalDepth::kSources; ++n) {
        SExternalSource source;
        source.depth = m_externalDepth.GetSourceDepth(n, source.name);
        sources.push_back(std::move(source));
    }
    return sources;
}

void CProgramDisplay::SetSlantOffset(double offset)
{
    m_externalDepth.SetSlantOffset(offset);
}

void CProgramDisplay::PublishPartner(const std::string& name, double range, int rows, int side, int type, bool)
{
    // The slant flag is not passed on.
    m_channelLinks.PublishPartnerWindow(name, range, rows, side, type);
}

bool CProgramDisplay::IsPingerMode() const
{
    return m_pingerMode->IsPingerActive();
}

bool CProgramDisplay::GetPingerDepth(double& depth) const
{
    return m_pingerMode->GetPingerDepth(depth);
}

void CProgramDisplay::RegisterView(HWND view, bool add)
{
    // With no frame, both adding and removing a view are ignored.
    if (!m_frame)
        return;
    if (add)
        m_frame->AddDescendant(view);
    else
        m_frame->RemoveDescendant(view);
}

void CProgramDisplay::ApplyColourScheme(int scheme)
{
    if (m_frame)
        m_frame->ApplyColourScheme(scheme);
}

SSideScanScales CProgramDisplay::GetSideScanScales() const
{
    // Read at every palette change, so the View menu's choices apply at once.
    return {m_application.GetGreyScaleOnSidescan(), m_application.GetCopperOnSidescan()};
}

void CProgramDisplay::GetNetSensors(int states[INetSensors::kSensors], double depths[INetSensors::kSensors]) const
{
    // Both arrays must hold INetSensors::kSensors entries, since the link fills them.
    m_netSensors->StampSensor(states, depths);
}

bool CProgramDisplay::GetMultiPulseDepths(double& smoothed, double& period) const
{
    // The views ask on the user-interface thread, where the sounder is made
    // and deleted.
    const CEchoSounder* sounder = m_application.GetEchoSounder();
    const CMultiPulse* tracker = sounder ? sounder->GetMultiPulse() : nullptr;
    // Without a sounder or its tracker, both outputs stay unchanged and the call returns false.
    if (!tracker)
        return false;
    smoothed = tracker->GetSmoothedDepth();
    period = tracker->GetDepth();
    return true;
}

}  // namespace app
