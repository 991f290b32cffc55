/*
 * Turns the annotation settings into texts for the host. SetUserKey loads and clamps the stored
 * settings, restarts the timer and posts the event number. OnEvent steps the counter and adds a
 * numbered text, Apply takes the dialog's settings, and OnTimer adds the local time. Publish
 * copies the two navigation fields into atomics after each load or Apply, so the decoder's getters
 * see them.
 */
#include "sensors/Annotation.h"

#include "base/SettingsTable.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"

#include <algorithm>

CAnnotation::CAnnotation(const TRoleLink<IAnnotationHost>& host, TimeFormatter formatTimeLocal)
    : m_host(host), m_formatTimeLocal(std::move(formatTimeLocal))
{}

CAnnotation::~CAnnotation()
{
    m_timer.Stop();
}

// The count wraps within 0..kMaxEvent: up from 9999 gives 0, and down from 0, or from anything
// above 9999, gives 9999.
std::uint32_t CAnnotation::NextEventNumber(std::uint32_t number, bool increase)
{
    if (increase)
        return number >= kMaxEvent ? 0 : number + 1;
    return number == 0 || number > kMaxEvent ? kMaxEvent : number - 1;
}

std::string CAnnotation::TimeText(std::uint64_t time) const
{
    // An injected formatter wins. If the conversion fails, the text is empty, and OnEvent then
    // ends in a bare space.
    if (m_formatTimeLocal)
        return m_formatTimeLocal(time);
    SYSTEMTIME st;
    if (!CFileTime::ToLocalSystemTime(time, st))
        return {};
    return CNumberText::Format("%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
}

void CAnnotation::Publish()
{
    m_navigation = m_settings.Navigation;
    m_navigationInterval = m_settings.NavigationInterval;
}

namespace {

using S = CAnnotation::Settings;
constexpr CSettingsTable<S>::Row kRows[] = {
    {"EventNumber", &S::EventNumber},
    {"EventIncrease", &S::EventIncrease},
    {"EventAddPosition", &S::EventAddPosition},
    {"EventAddTime", &S::EventAddTime},
    {"Timer", &S::Timer},
    {"TimerInterval", &S::TimerInterval},
    {"Navigation", &S::Navigation},
    {"NavigationInterval", &S::NavigationInterval},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

CAnnotation::Settings CAnnotation::Limited(Settings s)
{
    s.EventNumber = std::min(s.EventNumber, kMaxEvent);
    // Example: an interval of 0 becomes 1 s and 5000 becomes 3600 s, so Start never gets 0 ms.
    s.TimerInterval = std::clamp<std::uint32_t>(s.TimerInterval, 1, 3600);
    s.NavigationInterval = std::clamp<std::uint32_t>(s.NavigationInterval, 1, 3600);
    return s;
}

void CAnnotation::LoadSettings()
{
    // With no key, the current settings are kept untouched.
    if (!m_key)
        return;
    kTable.Load(m_key, kSection, m_settings);
    m_settings = Limited(m_settings);
    Publish();
}

void CAnnotation::SaveSettings() const
{
    if (!m_key)
        return;
    kTable.Save(m_key, kSection, m_settings);
}

void CAnnotation::SetUserKey(HKEY key)
{
    m_key = key;
    LoadSettings();
    // The timer and the posted number both read the settings just loaded, so they must come after
    // LoadSettings.
    RestartTimer();
    m_host->PostEventNumber(m_settings.EventNumber);
}

void CAnnotation::RestartTimer()
{
    m_timer.Stop();
    if (m_settings.Timer)
        m_timer.Start(m_settings.TimerInterval * 1000u);
}

void CAnnotation::OnEvent()
{
    // During replay no event is numbered and the counter stays as it is.
    if (m_host->IsReplaying())
        return;
    m_settings.EventNumber = NextEventNumber(m_settings.EventNumber, m_settings.EventIncrease != 0);
    const std::uint64_t now = CFileTime::Now();
    // Example: event 41 reads "0041", then the time and position if those are on.
    std::string text = CNumberText::Format("%04u", m_settings.EventNumber);
    if (m_settings.EventAddTime)
        text += " " + TimeText(now);
    if (m_settings.EventAddPosition)
        text += " " + m_host->PositionText();
    m_host->AddAnnotation(text, now);
    // Saved after every event, so the counter survives a restart.
    SaveSettings();
    m_host->PostEventNumber(m_settings.EventNumber);
}

void CAnnotation::Apply(const DialogResult& result)
{
    const Settings old = m_settings;
    const Settings s = Limited(result.settings);
    m_settings = s;
    Publish();
    if (!result.text.empty())
        m_host->AddAnnotation(result.text.substr(0, 80), CFileTime::Now());
    if (s.EventNumber != old.EventNumber)
        m_host->PostEventNumber(s.EventNumber);
    // An OK that leaves the timer's switch and interval unchanged does not restart its countdown.
    if (s.Timer != old.Timer || s.TimerInterval != old.TimerInterval)
        RestartTimer();
    SaveSettings();
}

void CAnnotation::OnTimer()
{
    const std::uint64_t now = CFileTime::Now();
    m_host->AddAnnotation(TimeText(now), now);
}
