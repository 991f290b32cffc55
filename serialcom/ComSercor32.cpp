/*
 * Stores the port's settings in the registry, per section, under the current user's
 * "Zelvar\Tovrelix" key, and gives the library's options dialog its help and language.
 * UpdateIniSection either loads the stored port name and seven numbers into the members, or writes
 * the members back. The constructor routes Help to CTovrelixApp::OnHelp. OptionsTexts picks the
 * dialog's language from the calling thread's locale.
 */
#include "serialcom/ComSercor32.h"

#include "serialcom/ComOptionsLanguages.h"
#include "serialcom/RegSection.h"
#include "serialcom/TovrelixApp.h"

namespace {

// A stored value's name and, when saving, the member's current value. When loading, ReadNumber
// overwrites value, and the branch chosen by name copies it into the member.
struct SNumber
{
    const char* name;
    DWORD value;
};

}  // namespace

CComSercor32::CComSercor32()
{
    // The port lives in the component, so its help goes with it.
    SetOptionsHelp([] { CTovrelixApp::OnHelp(); });
}

CComOptionsTexts CComSercor32::OptionsTexts() const
{
    return CComOptionsLanguages::For(LANGIDFROMLCID(GetThreadLocale()));
}

// Returns FALSE, touching nothing, when no section name is set or the key cannot be opened.
// Otherwise it returns TRUE, whether or not each single read or write succeeded.
BOOL CComSercor32::UpdateIniSection(IniOp op)
{
    if (m_strSection.empty())
        return FALSE;
    CRegSection section;
    if (!section.Open("Zelvar\\Tovrelix\\" + m_strSection))
        return FALSE;
    HKEY key = section.UserKey();
    // Filled from the members before either branch, so on saving these are exactly the values
    // written.
    SNumber numbers[] = {
        {"Baud", static_cast<DWORD>(m_nBaud)},      {"Databits", static_cast<DWORD>(m_nDataBits)},
        {"Parity", static_cast<DWORD>(m_nParity)},  {"StopBits", static_cast<DWORD>(m_nStopBits)},
        {"DTRDSR", static_cast<DWORD>(m_bDTRDSR)},  {"RTSCTS", static_cast<DWORD>(m_bRTSCTS)},
        {"XonOff", static_cast<DWORD>(m_bXonXoff)},
    };
    if (op == IniLoad) {
        // A stored empty port is the "NONE" port; a new section stores empty.
        std::string port = m_bPortNone || m_strPort == s_szPortNone ? std::string() : m_strPort;
        if (CRegSection::ReadString(key, "", "Port", port, TRUE)) {
            // An empty port read back becomes s_szPortNone, and m_bPortNone is set from it, so
            // both members agree after loading.
            m_strPort = port.empty() ? std::string(s_szPortNone) : port;
            m_bPortNone = m_strPort == s_szPortNone;
        }
        for (auto& n : numbers) {
            if (!CRegSection::ReadNumber(key, "", n.name, n.value, TRUE))
                continue;
            const std::string name = n.name;
            if (name == "Baud") {
                // A stored baud rate of 0 is ignored and the current rate is kept.
                if (n.value)
                    m_nBaud = static_cast<int>(n.value);
            } else if (name == "Databits") {
                m_nDataBits = static_cast<int>(n.value);
            } else if (name == "Parity") {
                m_nParity = static_cast<int>(n.value);
            } else if (name == "StopBits") {
                m_nStopBits = static_cast<int>(n.value);
            } else if (name == "DTRDSR") {
                m_bDTRDSR = n.value != 0;
            } else if (name == "RTSCTS") {
                m_bRTSCTS = n.value != 0;
            } else {
                // Only "XonOff" reaches this branch. A new entry in numbers needs its own branch
                // above, or it would be loaded into m_bXonXoff.
                m_bXonXoff = n.value != 0;
            }
        }
        // Called once all members are loaded, so the timeout is derived from the loaded settings.
        UpdateEffectiveRxTimeout();
    } else {
        // The "NONE" port is written as an empty string, the counterpart of the load branch.
        const std::string port = m_bPortNone ? std::string() : m_strPort;
        CRegSection::WriteString(key, "", "Port", port);
        for (const auto& n : numbers)
            CRegSection::WriteNumber(key, "", n.name, n.value);
        // Pushes the writes to storage before the section is closed.
        RegFlushKey(key);
    }
    section.Close();
    return TRUE;
}
