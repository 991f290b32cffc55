/*
 * Holds the water settings that give sound velocity and absorption, and the sound velocity profile
 * applied from a file, for depth computations. Settings live under m_lock. The applied profile is
 * an immutable pair of arrays swapped under m_appliedLock, which is taken after m_lock whenever
 * both are held, so readers keep a consistent copy without holding a lock. Velocity queries choose
 * by svpType between a constant, a probe value, a value computed from temperature and salinity
 * with a hold, and a profile mean down to the deepest channel. New profile files wait as a pending
 * file announced to the main window, are applied directly or through a question and the dialog,
 * and every change is saved to the registry.
 */
#include "sensors/Environment.h"

#include "base/RegistrySupport.h"
#include "base/SettingsTable.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Only a dot after the last separator starts an extension: "prof.asvp" gives "asvp", "prof." gives
// empty, and "d.v/prof" gives empty because its dot lies in the folder part.
std::string ExtensionOf(const std::string& fileName)
{
    std::size_t dot = fileName.rfind('.');
    std::size_t sep = fileName.find_last_of("\\/");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return {};
    return fileName.substr(dot + 1);
}

// The format a profile file is read with, by its extension (compared with
// case, as the file choice does).
DWORD FormatFromExtension(const std::string& ext)
{
    // "CAL" in capitals falls through to the default format.
    if (ext == "cal" || ext == "calc")
        return CSvpProfile::FormatCalc;
    if (ext == "ksi")
        return CSvpProfile::FormatS10;
    return CSvpProfile::FormatAsvp;
}

}  // namespace

CEnvironment::CEnvironment(const TRoleLink<IChannelDepths>& channelDepths, const TRoleLink<IProfileTexts>& profileTexts,
                           const TRoleLink<IEnvironmentDialogRunner>& dialog)
    : m_channelDepths(channelDepths), m_profileTexts(profileTexts), m_dialog(dialog)
{}

// The settings are saved once more when the object goes, so changes not yet written are kept.
CEnvironment::~CEnvironment()
{
    WriteSettings();
}

// ---------------------------------------------------------------------------
// Formulas

double CEnvironment::ComputeVelocity(double t, double s)
{
    // Example: t = 10, s = 35 gives 1449.05 + 10 * (4.57 - 10 * 0.0498) = 1489.77, with the
    // salinity term at zero. At s = 0 the term adds 1.216 * -35 = -42.56, giving 1447.21.
    return 1449.05 + t * (4.57 - t * (0.0521 - 0.00023 * t)) + (1.333 - t * (0.0126 - 0.00009 * t)) * (s - 35.0);
}

// Depth-weighted mean velocity from the surface down to depth. Example: depths {0, 10, 30},
// velocities {1500, 1480, 1470}, depth 20: the loop sets m = 1500 and d = 10 and stops at i = 1,
// giving (1500*10 + 10*1480) / 20 = 1490.
double CEnvironment::ProfileMean(const SAppliedProfile& p, double depth, double fallback)
{
    const std::size_t n = p.Count();
    // A non-positive depth or an empty profile returns the caller's fallback unchanged.
    if (depth <= 0.0 || n == 0)
        return fallback;
    double m = 0.0;
    double d = 0.0;
    std::size_t i = 0;
    // Layer i runs from depth[i] to depth[i+1] with velocity[i]; the first
    // layer reaches up to the surface.
    for (; i + 1 < n && depth >= p.depth[i + 1]; ++i) {
        if (i == 0)
            m = p.velocity[0];
        else
            m = ((p.depth[i + 1] - d) * p.velocity[i] + m * d) / p.depth[i + 1];
        d = p.depth[i + 1];
    }
    // The partial layer below d is added last. Below the last point the last velocity extends:
    // depth 40 gives (1486.67*30 + 10*1470) / 40 = 1482.5.
    return (m * d + (depth - d) * p.velocity[i]) / depth;
}

double CEnvironment::ComputedVelocityLocked() const
{
    const Settings& s = m_settings;
    // The temperature is the constant unless temperatureType is 1. The salinity counts only for
    // water type 1, otherwise 0.
    double t = s.temperatureType == 1 ? s.tempSensor : s.tempConstant;
    double sal = s.waterType == 1 ? s.salinity : 0.0;
    return ComputeVelocity(t, sal);
}

void CEnvironment::RecomputeLocked()
{
    // Only the computed type refreshes svpComputed. Under other types it keeps its stored value.
    if (m_settings.svpType == SvpTypeComputed)
        m_settings.svpComputed = ComputedVelocityLocked();
}

bool CEnvironment::SensorValidLocked() const
{
    // The sensor counts as valid only while its last reading was flagged valid and lies in [-2,
    // 30).
    return m_bSensorValid && m_settings.tempSensor >= -2.0 && m_settings.tempSensor < 30.0;
}

// ---------------------------------------------------------------------------
// Queries

double CEnvironment::GetSoundVelocity()
{
    DWORD type;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        type = m_settings.svpType;
    }
    if (type == SvpTypeProfile) {
        // Asked outside our lock: the channels' depths are published by the
        // channels, one of which may be the very caller holding its own lock.
        double deepest = m_channelDepths->GetDeepestChannelDepth();
        std::lock_guard<std::mutex> lock(m_lock);
        std::shared_ptr<const SAppliedProfile> profile = GetAppliedProfile();
        // The mean is recomputed only when the deepest depth changed and is positive and a profile
        // is present. Otherwise the last value, starting from the stored SvpConstFromFile, is
        // returned. The -1 set after a new profile never equals a depth, so the next positive
        // depth recomputes.
        if (deepest != m_meanDepth && deepest > 0.0 && profile && profile->Count() > 0) {
            m_settings.svpConstFromFile = ProfileMean(*profile, deepest, m_settings.svpConstFromFile);
            m_meanDepth = deepest;
        }
        m_lastQueryDepth = deepest;
        return m_settings.svpConstFromFile;
    }

    bool fellBack = false;
    double answer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Settings& s = m_settings;
        switch (s.svpType) {
        case SvpTypeComputed:
            // With a constant temperature, svpComputed is returned directly and bypasses the held
            // velocity.
            if (s.temperatureType == 0) {
                answer = s.svpComputed;
                break;
            }
            // One valid reading resets the count. More than MaxInvalidSensorReadings invalid ones
            // in a row switch to constant temperature and recompute svpComputed from it, still
            // within this call.
            if (SensorValidLocked())
                m_invalidCount = 0;
            else if (++m_invalidCount > MaxInvalidSensorReadings) {
                s.temperatureType = 0;
                m_invalidCount = 0;
                RecomputeLocked();
                fellBack = true;
            }
            // The answer moves to svpComputed only when the sensor temperature left the held one
            // by more than 0.5, the salinity changed, or a force is pending. With 10.0 held, 10.4
            // keeps the old velocity and 10.6 adopts the new one and holds 10.6.
            if (std::fabs(s.tempSensor - m_heldTemperature) > 0.5) {
                m_heldVelocity = s.svpComputed;
                m_heldTemperature = s.tempSensor;
            }
            if (s.salinity != m_heldSalinity) {
                m_heldVelocity = s.svpComputed;
                m_heldSalinity = s.salinity;
            }
            if (m_bForce) {
                m_heldVelocity = s.svpComputed;
                m_bForce = FALSE;
            }
            answer = m_heldVelocity;
            break;
        case SvpTypeProbe:
            answer = s.svpReal;
            break;
        default:
            answer = s.svpConstant;
            break;
        }
    }
    // The status message about the lost sensor is posted after the lock is released.
    if (fellBack)
        PostMessage(GetMainWindow(), app::WM_ES_STATUSMESSAGE, IdsNoTemperatureSensor, 0);
    return answer;
}

double CEnvironment::GetAbsorption(double frequencyHz)
{
    // Fetched before m_lock is taken, because GetSoundVelocity takes that lock itself. With a
    // profile it may recompute the mean first.
    const double c = GetSoundVelocity();
    double t, z, ph, s;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const Settings& st = m_settings;
        if (st.temperatureType == 0)
            t = st.tempConstant;
        else {
            // The sensor temperature used here has its own 0.5 hold, apart from the velocity's.
            if (std::fabs(st.tempSensor - m_absorptionTemperature) > 0.5)
                m_absorptionTemperature = st.tempSensor;
            t = m_absorptionTemperature;
        }
        z = st.depth;
        ph = st.ph;
        s = st.waterType == 1 ? st.salinity : 0.0;
    }
    // A term whose relaxation frequency and signal frequency are both zero
    // (fresh water has no boric acid relaxation; a channel may report 0 Hz)
    // contributes nothing instead of 0/0.
    auto relaxation = [](double a, double p, double fr, double f2) {
        double den = fr * fr + f2;
        return den > 0.0 ? a * p * fr * f2 / den : 0.0;
    };
    // The frequency goes in kHz: 38000 Hz gives f = 38 and f2 = 1444.
    const double f = frequencyHz / 1000.0;
    const double f2 = f * f;
    const double kelvin = t + 273.0;
    // A negative salinity is clamped to 0 so the square root stays defined.
    const double sal = std::max(s, 0.0);
    // A non-positive or non-number velocity or absolute temperature returns 0 before either is
    // divided by.
    if (!(c > 0.0) || !(kelvin > 0.0))
        return 0.0;

    const double a1 = 8.86 / c * std::pow(10.0, 0.78 * ph - 5.0);
    const double f1 = 2.8 * std::sqrt(sal / 35.0) * std::pow(10.0, 4.0 - 1245.0 / kelvin);
    const double a2 = 21.44 * sal / c * (1.0 + 0.025 * t);
    const double p2 = 1.0 - 1.37e-4 * z + 6.2e-9 * z * z;
    const double f2r = 8.17 * std::pow(10.0, 8.0 - 1990.0 / kelvin) / (1.0 + 0.0018 * (sal - 35.0));
    const double a3 = 4.937e-4 - 2.59e-5 * t + 9.11e-7 * t * t - 1.50e-8 * t * t * t;
    const double p3 = 1.0 - 3.83e-5 * z + 4.9e-10 * z * z;

    const double alpha = relaxation(a1, 1.0, f1, f2) + relaxation(a2, p2, f2r, f2) + a3 * p3 * f2;
    // A non-finite sum returns 0. Otherwise the sum is divided by 1000.
    return std::isfinite(alpha) ? alpha / 1000.0 : 0.0;
}

// Reads only the shared profile copy and takes no settings lock. Travel time is in the same time
// unit as depth over velocity. Returns 0 without a profile.
double CEnvironment::GetDepthFromTravelTime(double travelTime, double startDepth) const
{
    std::shared_ptr<const SAppliedProfile> p = GetAppliedProfile();
    if (!p || p->Count() == 0)
        return 0.0;
    const std::vector<double>& depth = p->depth;
    const std::vector<double>& velocity = p->velocity;
    const std::size_t n = depth.size();
    // The layer holding the start: the first i with start < depth[i+1].
    std::size_t k =
        static_cast<std::size_t>(std::upper_bound(depth.begin() + 1, depth.end(), startDepth) - (depth.begin() + 1));
    double z = startDepth;
    double elapsed = 0.0;
    // Whole layers are crossed while the time lasts. Example: start 0, time 0.01: layer 0 takes
    // 10/1500 = 0.00667, layer 1 would end at 0.0202, so the loop stops at k = 1.
    while (k + 1 < n) {
        double next = elapsed + (depth[k + 1] - z) / velocity[k];
        if (travelTime < next)
            break;
        z = depth[k + 1];
        elapsed = next;
        ++k;
    }
    // The remainder goes into the current layer, giving 10 + 0.00333 * 1480 = 14.93. Past the last
    // point the last velocity extends.
    return z + (travelTime - elapsed) * velocity[k];
}

double CEnvironment::GetMeanSoundVelocity(double fromDepth, double toDepth)
{
    std::shared_ptr<const SAppliedProfile> p = GetAppliedProfile();
    // Without a profile the velocity of the current type is returned.
    if (!p || p->Count() == 0)
        return GetSoundVelocity();
    if (toDepth < fromDepth)
        std::swap(fromDepth, toDepth);
    // Integral of the layer velocities from the surface down to z.
    auto integral = [&p](double z) { return z <= 0.0 ? z * p->velocity[0] : ProfileMean(*p, z, 0.0) * z; };
    // Equal depths return the velocity of the layer holding that depth instead of dividing by
    // zero.
    if (toDepth == fromDepth) {
        std::size_t k = static_cast<std::size_t>(std::upper_bound(p->depth.begin() + 1, p->depth.end(), fromDepth) -
                                                 (p->depth.begin() + 1));
        return p->velocity[k];
    }
    return (integral(toDepth) - integral(fromDepth)) / (toDepth - fromDepth);
}

std::shared_ptr<const SAppliedProfile> CEnvironment::GetAppliedProfile() const
{
    // The caller gets its own reference, so a profile swapped in later does not free the one it
    // holds.
    std::lock_guard<std::mutex> lock(m_appliedLock);
    return m_applied;
}

BOOL CEnvironment::IsRealSvp() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_settings.svpType == SvpTypeProfile;
}

// ---------------------------------------------------------------------------
// Replay, probe and temperature sensor

BOOL CEnvironment::SetSvpType(DWORD type)
{
    // Only constant and profile are accepted. Any other type leaves the setting as it is and
    // returns FALSE.
    if (type != SvpTypeConstant && type != SvpTypeProfile)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings.svpType = type;
    return TRUE;
}

void CEnvironment::ClearProfileDepth()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A zero mean depth makes the next positive deepest depth recompute the profile mean.
    m_meanDepth = 0.0;
}

BOOL CEnvironment::GetUpdateFlag() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bUpdateFlag;
}

void CEnvironment::SetUpdateFlag(BOOL flag)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bUpdateFlag = flag;
    }
    // Called after the lock is released, because the dialog's steps take m_lock and a std::mutex
    // does not allow a second lock by the same thread.
    if (flag)
        OnEnvironment();
}

void CEnvironment::SetProbeVelocity(double velocity)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings.svpReal = velocity;
}

double CEnvironment::GetProbeVelocity() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_settings.svpReal;
}

void CEnvironment::SetSensorTemperature(double temperature, BOOL valid)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A reading flagged invalid or outside [-2, 30] keeps the last temperature and only marks the
    // sensor invalid. A good one recomputes svpComputed.
    if (valid && temperature >= -2.0 && temperature <= 30.0) {
        m_settings.tempSensor = temperature;
        m_bSensorValid = TRUE;
        RecomputeLocked();
    } else
        m_bSensorValid = FALSE;
}

// ---------------------------------------------------------------------------
// Settings and profiles

CEnvironment::Settings CEnvironment::GetSettings() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_settings;
}

std::string CEnvironment::DefaultFolder() const
{
    return CSvpProfile::GetFolder(m_modelCode);
}

void CEnvironment::LoadUserSettings()
{
    // Reading goes first, because the profile or constant is recorded from the settings just read.
    ReadSettings();
    DWORD type;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_meanDepth = 0.0;
        m_lastQueryDepth = 0.0;
        m_bUpdateFlag = FALSE;
        type = m_settings.svpType;
    }
    if (type == SvpTypeProfile)
        ApplyProfileFile();
    else
        RecordConstant();
    std::lock_guard<std::mutex> lock(m_lock);
    // The hold state is cleared after the apply, and the force makes the next computed query adopt
    // svpComputed at once.
    m_heldVelocity = 0.0;
    m_heldTemperature = 0.0;
    m_heldSalinity = 0.0;
    m_invalidCount = 0;
    m_absorptionTemperature = 0.0;
    m_bForce = TRUE;
}

void CEnvironment::SetDefaults()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Settings defaults;
        // The defaults keep the survey depth and point at the model's default folder.
        defaults.depth = m_settings.depth;
        defaults.svpFilePath = DefaultFolder();
        m_settings = defaults;
    }
    // Saved after the lock is released, because WriteSettings takes it again through GetSettings.
    WriteSettings();
}

void CEnvironment::SetPendingProfile(BOOL autoApply, const std::string& folder, const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pendingAutoApply = autoApply;
    m_pendingFolder = folder;
    m_pendingFileName = fileName;
}

void CEnvironment::SetPendingFormat(DWORD format)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pendingFormat = format;
}

BOOL CEnvironment::AnnounceNewProfile(BOOL autoApply, const std::string& folder, const std::string& fileName)
{
    // A second announcement before the message is handled overwrites the pending file, so only the
    // newest is applied.
    SetPendingProfile(autoApply, folder, fileName);
    return PostMessage(GetMainWindow(), app::WM_ES_ENVIRONMENTCHANGED, 0, 0);
}

BOOL CEnvironment::ApplyProfileFile()
{
    std::string folder, name, ext;
    DWORD format;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An empty folder is replaced by the default folder, and the settings keep that default.
        if (m_settings.svpFilePath.empty())
            m_settings.svpFilePath = DefaultFolder();
        folder = m_settings.svpFilePath;
        name = m_settings.svpFileName;
        ext = m_settings.svpFileExt;
        format = m_settings.svpFormat;
    }

    CSvpProfile read;
    // A file whose rows all lie above the surface, or an S10 datagram that
    // announced points and kept none, holds no profile either.
    bool usable = read.ParseDatagram(folder + "\\" + name, format) > 0;
    if (usable) {
        read.Update();
        usable = read.GetCount() > 0;
    }
    if (usable) {
        auto applied = std::make_shared<SAppliedProfile>();
        read.GetPoints(applied->depth, applied->velocity);
        // Update put a surface point first, so the arrays start at 0 m and
        // rise strictly: every layer has a thickness to divide by.
        m_profile = std::move(read);
        std::shared_ptr<const SAppliedProfile> old;
        {
            // The mean is forgotten together with the swap, so no query
            // can keep a mean of the old profile under the new one.
            std::lock_guard<std::mutex> lock(m_lock);
            // Reset to -1 so the next query recomputes against the new profile.
            m_meanDepth = -1.0;
            m_lastQueryDepth = -1.0;
            // Taken inside m_lock, matching GetSoundVelocity, which reads the profile while
            // holding m_lock.
            std::lock_guard<std::mutex> swap(m_appliedLock);
            old = std::exchange(m_applied, std::shared_ptr<const SAppliedProfile>(std::move(applied)));
        }
        // The previous profile is freed here, or by the last reader
        // still holding it.
        m_bHaveAppliedFile = true;
        m_appliedFolder = folder;
        m_appliedFileName = name;
        m_appliedExt = ext;
        m_appliedFormat = format;
        // The formatted profile goes to the outputs only when it is not empty.
        SendProfileToOutputs(m_profile.FormatProfile());
        return TRUE;
    }

    // On failure with a profile already in force, the settings are pointed back at the applied
    // file and saved.
    if (m_bHaveAppliedFile) {
        // A profile is in force: a bad new file must not throw the survey
        // back onto a constant velocity, nor leave the settings naming it.
        MessageBox(GetMainWindow(), "Could not read Svp file\nNo file applied\nThe current profile stays in use", "",
                   MB_ICONEXCLAMATION);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_settings.svpFilePath = m_appliedFolder;
            m_settings.svpFileName = m_appliedFileName;
            m_settings.svpFileExt = m_appliedExt;
            m_settings.svpFormat = m_appliedFormat;
        }
        WriteSettings();
        return FALSE;
    }
    // When no file was ever applied, the type drops to constant and is saved.
    MessageBox(GetMainWindow(), "Could not read Svp file\nNo file applied\nFall back to constant SVP", "",
               MB_ICONEXCLAMATION);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_settings.svpType = SvpTypeConstant;
    }
    WriteSettings();
    return FALSE;
}

void CEnvironment::RecordCurrentProfile()
{
    DWORD type;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        type = m_settings.svpType;
    }
    // Sends the current profile again, or records the constant, without reading any file.
    if (type == SvpTypeProfile)
        SendProfileToOutputs(m_profile.FormatProfile());
    else
        RecordConstant();
}

void CEnvironment::SendProfileToOutputs(const std::string& text)
{
    if (!text.empty())
        m_profileTexts->SendToOutputs(text, CFileTime::Now());
}

void CEnvironment::RecordConstant()
{
    m_profileTexts->RecordText("Constant", CFileTime::Now());
}

SEnvironmentDialogValues CEnvironment::MakeDialogValues() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Settings& s = m_settings;
    SEnvironmentDialogValues v;
    v.constantVelocity = s.svpConstant;
    v.waterType = s.waterType;
    v.salinity = s.salinity;
    v.temperatureType = s.temperatureType;
    v.temperatureConstant = s.tempConstant;
    v.temperatureSensor = s.tempSensor;
    v.svpType = s.svpType;
    v.fileName = s.svpFileName;
    v.folder = s.svpFilePath;
    v.extension = s.svpFileExt;
    v.format = s.svpFormat;
    v.updateFlag = m_bUpdateFlag;
    v.probeVelocityText = CNumberText::Fixed(s.svpReal, 1);
    v.computedVelocityText = CNumberText::Fixed(s.svpComputed, 1);
    // Without a valid sensor the dialog offers only the constant temperature type.
    v.sensorAvailable = SensorValidLocked() ? TRUE : FALSE;
    if (!v.sensorAvailable)
        v.temperatureType = 0;
    return v;
}

void CEnvironment::TakeDialogValues(const SEnvironmentDialogValues& v)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Settings& s = m_settings;
    // The format, probe velocity and sensor temperature are not taken back. Callers set the format
    // themselves.
    s.svpConstant = v.constantVelocity;
    s.waterType = v.waterType;
    s.salinity = v.salinity;
    s.temperatureType = v.temperatureType;
    s.tempConstant = v.temperatureConstant;
    s.svpType = v.svpType;
    s.svpFileName = v.fileName;
    s.svpFilePath = v.folder;
    s.svpFileExt = v.extension;
    m_bUpdateFlag = v.updateFlag;
}

BOOL CEnvironment::RunDialog(SEnvironmentDialogValues& values)
{
    return m_dialog->RunEnvironmentDialog(values);
}

void CEnvironment::FinishDialog()
{
    DWORD type;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The force makes the next computed query adopt the new value instead of the held one.
        m_bForce = TRUE;
        RecomputeLocked();
        type = m_settings.svpType;
    }
    // Saved before the apply, because a failing apply rewrites and saves the file names or the
    // type.
    WriteSettings();
    if (type == SvpTypeProfile)
        ApplyProfileFile();
    else
        RecordConstant();
}

void CEnvironment::OnEnvironment()
{
    SEnvironmentDialogValues values = MakeDialogValues();
    // A cancelled dialog leaves every setting as it was.
    if (!RunDialog(values))
        return;
    TakeDialogValues(values);
    FinishDialog();
}

BOOL CEnvironment::IsEnvironmentCommandEnabled(BOOL replaying) const
{
    // Enabled always live, and during replay only while the update flag is set.
    return !replaying || GetUpdateFlag();
}

void CEnvironment::ApplyNewProfile()
{
    // The question, the dialog and an error box each run a message loop in
    // which the next profile's message is handled: it waits as the pending
    // profile (the newest) instead of opening a question inside this one.
    if (m_applyingNewProfile) {
        m_newProfileWhileApplying = true;
        return;
    }
    // The guard is cleared once the apply returns. A call that came during it only sets the flag
    // and leaves.
    m_applyingNewProfile = true;
    m_newProfileWhileApplying = false;
    ApplyPendingProfile();
    m_applyingNewProfile = false;
    // A profile that came after the one applied (in an error box or the
    // dialog) is announced again.
    if (m_newProfileWhileApplying)
        PostMessage(GetMainWindow(), app::WM_ES_ENVIRONMENTCHANGED, 0, 0);
    m_newProfileWhileApplying = false;
}

void CEnvironment::ApplyPendingProfile()
{
    BOOL autoApply;
    std::string folder, name;
    DWORD format;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        autoApply = m_pendingAutoApply;
        folder = m_pendingFolder;
        name = m_pendingFileName;
        format = m_pendingFormat;
        // The pending format is cleared so it applies to this file only.
        m_pendingFormat = NoPendingFormat;
    }
    // Auto-apply stores the delivered file as the one in force, saves, and reads it without
    // asking.
    if (autoApply) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_settings.svpFilePath = folder;
            m_settings.svpFileName = name;
            // The file delivered is read by what it is (as its deliverer
            // says, else by its extension), whatever format the previous
            // profile had.
            m_settings.svpFileExt = ExtensionOf(name);
            m_settings.svpFormat = format != NoPendingFormat ? format : FormatFromExtension(m_settings.svpFileExt);
        }
        WriteSettings();
        ApplyProfileFile();
        return;
    }
    // The question's message loop can take newer announcements, which overwrite the pending file.
    int answer = MessageBox(GetMainWindow(), "A new Sound Velocity Profile was loaded.  \nApply it now ?\n", "",
                            MB_YESNO | MB_ICONQUESTION);
    // Yes is for the newest profile that waited while the question was open;
    // No declines it with the rest.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The pending file is read again, so a Yes applies the newest one that arrived while the
        // question was open.
        folder = m_pendingFolder;
        name = m_pendingFileName;
        m_pendingFormat = NoPendingFormat;
    }
    // Cleared so ApplyNewProfile does not announce again: this answer covered every file that
    // arrived during the question.
    m_newProfileWhileApplying = false;
    if (answer != IDYES)
        return;
    SEnvironmentDialogValues values = MakeDialogValues();
    values.folder = folder;
    values.fileName = name;
    values.extension = ExtensionOf(name);
    values.svpType = SvpTypeProfile;
    if (!RunDialog(values))
        return;
    TakeDialogValues(values);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A file chosen through the dialog is read by its extension, whatever format was pending.
        m_settings.svpFormat = FormatFromExtension(m_settings.svpFileExt);
    }
    FinishDialog();
}

// ---------------------------------------------------------------------------
// Wiring

void CEnvironment::SetModelCode(SounderModel model)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_modelCode = model;
}

// ---------------------------------------------------------------------------
// Registry

namespace {

constexpr const char* SettingsKey = "Environment";

using S = CEnvironment::Settings;
// A stored text that reads as no finite number ("nan", "inf") would poison
// every depth; the table leaves the default in force instead.
constexpr CSettingsTable<S>::Row kRows[] = {
    {"dwSvpType", &S::svpType},
    {"SvpConstant", &S::svpConstant},
    {"SvpComputed", &S::svpComputed},
    {"SvpConstFromFile", &S::svpConstFromFile},
    {"SvpReal", &S::svpReal},
    {"dwWaterType", &S::waterType},
    {"Salinity", &S::salinity},
    {"TemperatureType", &S::temperatureType},
    {"TempConstant", &S::tempConstant},
    {"TempSensor", &S::tempSensor, {0.0, 30.0}},
    {"Ph", &S::ph},
    {"Depth", &S::depth},
    {"SvpFileName", &S::svpFileName},
    {"SvpFormat", &S::svpFormat},
    {"SvpFileExt", &S::svpFileExt},
    {"SvpFilePath", &S::svpFilePath},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

void CEnvironment::ReadSettings()
{
    CRegistrySupport reg;
    const HKEY root = CRegistrySupport::UserRootKey();
    // The User subkey is opened with TRUE and closed at once. Nothing is read from it.
    if (HKEY user = reg.OpenKey(root, std::string(SettingsKey) + "\\User", TRUE))
        reg.CloseKey(user);

    Settings s;
    // Loading starts from the defaults and the default folder, so a missing value keeps them.
    s.svpFilePath = DefaultFolder();
    kTable.Load(root, SettingsKey, s);

    std::lock_guard<std::mutex> lock(m_lock);
    // The whole settings are swapped in under the lock after the registry was read without it.
    m_settings = s;
}

void CEnvironment::WriteSettings()
{
    const HKEY root = CRegistrySupport::UserRootKey();
    // Without a user root key nothing is saved. The saved values are a copy taken under the lock.
    if (!root)
        return;
    kTable.Save(root, SettingsKey, GetSettings());
}
