/*
 * Carries each ping's depth from the channels to its users, keeps each channel's last depth, and
 * answers the channels' questions for the application's values, dialogs, speed and motion. A
 * channel reports depth in two turns: the bottom-depth turn reaches the navigation, purse seine
 * and trawl lines and the recorder, and the depth-outputs turn records the depth, then reaches the
 * external-depth store, the heave line and the outputs. The serial sensors, speed and motion are
 * reached through links that fall back to their named nulls while nothing is set. The last-depth
 * map is the only state here shared across threads; it is guarded by its own mutex, which is never
 * held while another object is called.
 */
#include "program/ProgramChannelLinks.h"

#include "app/Pelmaris.h"
#include "app/SensorObjects.h"
#include "base/EchosounderError.h"
#include "outputs/Output.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"
#include "sensors/Environment.h"
#include "sensors/ExternalDepth.h"

#include <algorithm>

namespace app {

void CRecorderDepthUser::TakeDepth(const DepthReport& r)
{
    // The store writes the depth telegram only if the recorder link's With runs the lambda.
    m_recorder.With([&](zv::recording::CStore& store) { store.WriteDepthTelegram(r); });
}

// The roles are built last because their designated initialisers refer to the role members
// declared before them; declaring m_roles earlier would bind references to unconstructed members.
CProgramChannelLinks::CProgramChannelLinks(CPelmaris& application, CEnvironment& environment,
                                           CExternalDepth& externalDepth, CRecorderLink& recorder, IOutput& outputs,
                                           CLinkList& links, const TLink<IPingerLink, CNoPingerLink>& pinger,
                                           IDetectionDialogs& detectionDialogs, IColorScaleDialogs& colorScaleDialogs)
    : m_application(application),
      m_externalDepth(externalDepth),
      m_navigationLine(links, "channel links: navigation's depth line"),
      m_purseSeineLine(links, "channel links: purse seine's depth line"),
      m_trawlLine(links, "channel links: trawl link's depth line", kTrawlModels),
      m_recorderDepth(recorder),
      m_heaveLine(links, "channel links: heave sensor's depth line"),
      m_outputs(outputs),
      m_lobeTelegrams(links, "channel links: lobe link's echo-trace telegrams", kLobeModels),
      m_motion(links, "channel links: heave sensor's motion"),
      m_speed(links, "channel links: navigation's speed"),
      m_speedWatcher(links, "channel links: post-processing output's vessel log", kTrawlModels),
      m_detectionDialogs(detectionDialogs),
      m_colorScaleDialogs(colorScaleDialogs),
      m_waterModelRole(environment),
      m_externalDepthRole(externalDepth),
      m_roles{.Application = m_applicationRole,
              .Dialogs = m_dialogsRole,
              .WaterModel = m_waterModelRole,
              .Pinger = pinger,
              .Motion = m_motionRole,
              .Speed = m_speedRole,
              .BottomDepthUsers = m_bottomDepthRole,
              .DepthOutputs = m_depthOutputsRole,
              .ExternalDepth = m_externalDepthRole,
              .EchoTraceTelegrams = m_lobeTelegrams}
{}

std::string CProgramChannelLinks::GetSettingsFolder() const
{
    return m_application.SettingsFolder().Get();
}

void CProgramChannelLinks::NewSounder()
{
    std::lock_guard lock(m_depthLock);
    // Clearing leaves GetChannelDepth false for every channel until the new sounder's channels
    // report.
    m_depths.clear();
}

bool CProgramChannelLinks::GetChannelDepth(int channel, double& depth) const
{
    std::lock_guard lock(m_depthLock);
    const auto it = m_depths.find(channel);
    if (it == m_depths.end())
        return false;
    // On a miss the out-parameter is left untouched.
    depth = it->second;
    return true;
}

double CProgramChannelLinks::GetDeepestChannelDepth() const
{
    std::lock_guard lock(m_depthLock);
    // Starting at 0.0 gives 0.0 for an empty map and for only negative depths; with depths 12.5
    // and 40.0 the result is 40.0.
    double deepest = 0.0;
    for (const auto& [channel, depth] : m_depths)
        deepest = std::max(deepest, depth);
    return deepest;
}

void CProgramChannelLinks::PublishPartnerWindow(const std::string& name, double range, int rows, int side,
                                                int echogramType)
{
    // The entry's depth is the window's range and its three further values
    // the sample count, echogram type and side; valid marks it published.
    m_externalDepth.SetSource(CExternalDepth::WithoutReplay(name), range, rows, 1, echogramType, side);
}

SounderModel CProgramChannelLinks::GetModel() const
{
    return m_application.GetSounderType();
}

void CProgramChannelLinks::FatalError(const char* source, int line, const std::string& text)
{
    // The text goes in as a %s argument, so any percent sign in it is printed rather than read as
    // a format.
    EchosounderFatalError(source, line, "%s", text.c_str());
}

double CProgramChannelLinks::GetTide() const
{
    return m_application.tide.load();
}

bool CProgramChannelLinks::GetFixedRangeTime(double& seconds) const
{
    // Two separate atomic loads; seconds is written only when the fixed interval is on.
    if (!m_application.fixedInterval.load())
        return false;
    seconds = m_application.fixedIntervalTime.load();
    return true;
}

bool CProgramChannelLinks::GetSpeedKnots(double& knots) const
{
    return m_speed->GetSpeedKnots(knots);
}

void CProgramChannelLinks::OnBottomDepth(const DepthReport& report)
{
    // Each line not yet set hands the report to its named null; the recorder always takes it last.
    m_navigationLine->TakeDepth(report);
    m_purseSeineLine->TakeDepth(report);
    m_trawlLine->TakeDepth(report);
    m_recorderDepth.TakeDepth(report);
}

void CProgramChannelLinks::OnDepthOutputs(const DepthReport& report)
{
    {
        // The lock is released before any outside object is called, so the store, the heave line
        // and the outputs never run under it.
        std::lock_guard lock(m_depthLock);
        // An excluded channel's depth is still recorded here and in the external-depth store; it
        // only misses the heave line and the outputs.
        m_depths[report.ChannelId] = report.Depth;
    }
    m_externalDepth.SetDepthByName(report.SourceName, report.Depth);
    if (report.Excluded)
        return;
    m_heaveLine->TakeDepth(report);
    m_outputs.TakeDepth(report);
}

}  // namespace app
