/*
 * Holds the raw-data output's settings, destination socket and configuration timer. The settings
 * are loaded from and saved to the QYTriton section under the given root through a name table; the
 * constructor aims and opens the sender and starts the timer when the output is on. The dialog's
 * OK writes the changed fields, aims the sender again, saves, asks the recorder for its
 * configuration and restarts the timer. Send and the timer's tick look at the switch each time;
 * the destructor stops the timer before it saves and closes the socket.
 */
#include "outputs/QYTriton.h"

#include "base/SettingsTable.h"
#include "platform/NumberText.h"

namespace {

using S = CQYTriton::Settings;
constexpr CSettingsTable<S>::Row kRows[] = {
    {"DestPort", &S::DestPort},
    {"DestAddr", &S::DestAddr},
    {"OutputDatagrams", &S::OutputDatagrams},
};
constexpr CSettingsTable<S> kTable(kRows);

}  // namespace

CQYTriton::CQYTriton(HKEY root, IRawDataRecorder& recorder, unsigned configPeriodMs)
    : m_root(root), m_recorder(recorder), m_periodMs(configPeriodMs)
{
    LoadSettings();
    const Settings s = GetSettings();
    m_sender.SetDestination(s.DestAddr, s.DestPort);
    m_sender.Open();
    if (s.OutputDatagrams)
        m_timer.Start(m_periodMs);
}

CQYTriton::~CQYTriton()
{
    m_timer.Stop();
    SaveSettings();
    m_sender.Close();
}

void CQYTriton::LoadSettings()
{
    Settings s;
    if (m_root)
        kTable.Load(m_root, kSection, s);
    std::lock_guard lock(m_settingsLock);
    m_settings = s;
}

void CQYTriton::SaveSettings() const
{
    if (m_root)
        kTable.Save(m_root, kSection, GetSettings());
}

CQYTriton::Settings CQYTriton::GetSettings() const
{
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

CQYTriton::DialogValues CQYTriton::GetDialogValues() const
{
    const Settings s = GetSettings();
    DialogValues v;
    std::uint32_t ip = 0;
    if (SocketAddress::ParseIp(s.DestAddr, ip))
        v.address = {int(ip >> 24), int((ip >> 16) & 0xFF), int((ip >> 8) & 0xFF), int(ip & 0xFF)};
    v.port = s.DestPort & 0xFFFF;
    v.enabled = s.OutputDatagrams != 0;
    return v;
}

void CQYTriton::ApplyDialogValues(const DialogValues& opened, const DialogValues& edited)
{
    Settings s = GetSettings();
    // Only edited fields replace the stored ones, so an unparsed address shown as zeros is kept
    // unless it was changed; the switch is always taken.
    if (edited.address != opened.address)
        s.DestAddr = CNumberText::Format("%d.%d.%d.%d", edited.address[0], edited.address[1], edited.address[2],
                                         edited.address[3]);
    if (edited.port != opened.port)
        s.DestPort = edited.port;
    s.OutputDatagrams = edited.enabled ? 1 : 0;
    {
        std::lock_guard lock(m_settingsLock);
        m_settings = s;
    }
    m_sender.SetDestination(s.DestAddr, s.DestPort);
    SaveSettings();
    if (s.OutputDatagrams)
        m_recorder.WriteConfiguration();
    // The timer is stopped and started again so a full period passes from the OK.
    m_timer.Stop();
    if (s.OutputDatagrams)
        m_timer.Start(m_periodMs);
}

bool CQYTriton::IsReady() const
{
    return m_sender.IsReady();
}

bool CQYTriton::IsEnabled() const
{
    return GetSettings().OutputDatagrams && m_sender.HasDestination();
}

bool CQYTriton::Send(std::span<const std::uint8_t> body)
{
    // Off since the recorder asked: nothing more goes.
    if (!GetSettings().OutputDatagrams)
        return false;
    // True only when the sender reports the whole body sent.
    return m_sender.Send(body.data(), body.size()) == static_cast<int>(body.size());
}

void CQYTriton::OnConfigTimer()
{
    if (GetSettings().OutputDatagrams)
        m_recorder.WriteConfiguration();
}
