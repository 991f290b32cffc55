// Services of the application object that other subsystems call: folders,
// profiles, annotations, file type, open command, language, help.
#include "app/DdeCommand.h"
#include "app/DesktopAssociation.h"
#include "app/Pelmaris.h"
#include "base/EchosounderError.h"
#include "base/RegistrySupport.h"
#include "base/Status.h"
#include "base/StringTable.h"
#include "platform/ChildProcess.h"
#include "platform/ClockSetter.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/Paths.h"
#include "platform/ThreadLocale.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace app {

// ---------------------------------------------------------------------------
// Colours

void CPelmaris::SetGreyScale(int on)
{
    // Each colour setter stores the value and writes it under "Units" at once, so the setting
    // survives without a separate save.
    m_greyScale = on;
    WriteDword("Units", "GreyScale", static_cast<DWORD>(on));
}

void CPelmaris::SetGreyScaleOnSidescan(int on)
{
    m_greyScaleOnSidescan = on;
    WriteDword("Units", "GreyScaleOnSidescan", static_cast<DWORD>(on));
}

void CPelmaris::SetCopperOnSidescan(int on)
{
    m_copperOnSidescan = on;
    WriteDword("Units", "CopperOnSidescan", static_cast<DWORD>(on));
}

std::string CPelmaris::GetPositionText() const
{
    // The copy is taken under the lock, so a reader never sees a string that is only half written.
    std::lock_guard lock(m_positionLock);
    return m_positionText;
}

void CPelmaris::SetPositionText(const std::string& text)
{
    std::lock_guard lock(m_positionLock);
    m_positionText = text;
}

std::string CPelmaris::GetFileVersionText() const
{
    return m_identity.FileVersionText();
}

// ---------------------------------------------------------------------------
// Annotations

void CPelmaris::AddAnnotation(const std::string& text, std::uint64_t fileTime)
{
    // CR and LF become spaces so the annotation stays on one line; "A\r\nB" becomes "A  B", two
    // spaces and not one.
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    const HWND frame = GetMainWindow();
    // Posting needs a main window, but the outputs get the line either way; the status pane
    // repeats it only during replay.
    if (frame)
        ::PostMessage(frame, WM_ES_ANNOTATION, 0, 0, MakePayload<std::string>(line));
    m_host->AnnotationToOutputs(line, fileTime);
    if (frame && IsReplaying())
        ::PostMessage(frame, WM_ES_STATUSTEXT, ids::ES_STATUS_TEXT_PANE, 0, MakePayload<std::string>(line));
}

void CPelmaris::SendToOutputs(const std::string& text, std::uint64_t fileTime)
{
    m_host->ProfileToOutputs(text, fileTime);
}

namespace {

// Joins the channels transceiver by transceiver: T1 with [a, b] and T2 with [c] give [a, b, c].
std::vector<std::string> ChannelNames(const std::vector<IOperationLink::InstalledTransceiver>& installed)
{
    std::vector<std::string> names;
    for (const auto& transceiver : installed)
        names.insert(names.end(), transceiver.channels.begin(), transceiver.channels.end());
    return names;
}

std::vector<std::string> TransceiverNames(const std::vector<IOperationLink::InstalledTransceiver>& installed)
{
    std::vector<std::string> names;
    for (const auto& transceiver : installed)
        names.push_back(transceiver.name);
    return names;
}

}  // namespace

void CPelmaris::HandSourceList(SensorId id, bool transceiverNames)
{
    // Returns before asking for the installation when the row has no object.
    CSensorObject* object = SensorObject(id);
    if (!object)
        return;
    const auto installed = m_operation->GetInstalledTransceivers();
    object->SetSourceList(transceiverNames ? TransceiverNames(installed) : ChannelNames(installed));
}

void CPelmaris::FillChannelList()
{
    HandSourceList(SensorId::Navigation, false);
}
void CPelmaris::UpdatePurseSeineChannelList()
{
    HandSourceList(SensorId::PurseSeine, false);
}
void CPelmaris::UpdateTrawlChannelList()
{
    HandSourceList(SensorId::Trawl, false);
}
void CPelmaris::UpdateTemperatureSourceList()
{
    HandSourceList(SensorId::Temperature, true);
}
void CPelmaris::UpdateHardwareStatusSourceList()
{
    HandSourceList(SensorId::HardwareStatus, true);
}

void CPelmaris::UpdateHeaveSourceList()
{
    CSensorObject* heave = SensorObject(SensorId::Heave);
    if (!heave)
        return;
    const auto installed = m_operation->GetInstalledTransceivers();
    // Heave gets both lists, the transceiver names first and then the channel names.
    heave->SetTransceiverList(TransceiverNames(installed));
    heave->SetSourceList(ChannelNames(installed));
}

void CPelmaris::UpdateSourceLists()
{
    FillChannelList();
    UpdatePurseSeineChannelList();
    UpdateTrawlChannelList();
    UpdateTemperatureSourceList();
    UpdateHardwareStatusSourceList();
    UpdateHeaveSourceList();
}

void CPelmaris::RefreshMainFrame()
{
    // An empty optional or a missing frame leaves the printing indicator unchanged.
    const std::optional<bool> printingViews = m_host->RefreshPrintingDocument();
    CStatus* status = GetMainFrame() ? GetMainFrame()->GetStatus() : nullptr;
    if (printingViews && status)
        status->SetPrintingIndicator(*printingViews);
}

int CPelmaris::ForwardToStore(const std::string& text)
{
    return m_host->RecordProfile(text);
}

void CPelmaris::SetComputerClock(std::uint64_t receptionTime, std::uint64_t receivedTime)
{
    const std::uint64_t now = CFileTime::Now();
    // Adds the time since the telegram arrived to the received time. If the clock now reads 5 s
    // past reception, the target is received plus 50,000,000 ticks. If the clock is behind the
    // reception time, nothing is added.
    const std::uint64_t target = receivedTime + (now > receptionTime ? now - receptionTime : 0);
    CClockSetter::SetUtc(target);
    m_host->ClockWasSet();
}

// ---------------------------------------------------------------------------
// Navigation age

void CPelmaris::CheckNavigationTimer()
{
    // No check while no sounder runs, during replay, or without a navigation object.
    if (!GetEchoSounder() || IsReplaying() || !SensorObject(SensorId::Navigation))
        return;
    if (!m_host->NavigationExpectsPositions())
        return;
    std::uint64_t position = 0, other = 0;
    m_host->GetPositionTimes(position, other);
    const std::uint64_t now = CFileTime::Now();
    // One second in the file time's ticks.
    constexpr std::uint64_t kSecond = 10'000'000;
    // A stamp after now (a ZDA set the clock back since) is fresh, not a
    // huge age.
    const auto age = [now](std::uint64_t stamp) { return stamp >= now ? 0 : now - stamp; };
    // Example: a position 12 s old and another telegram 1 s old give NO_VALID_POSITIONS_OTHER;
    // with both 12 s old, NO_VALID_POSITIONS is posted.
    if (age(position) < 9 * kSecond)
        return;
    // Repeated every 10 s while positions stay away: a passing status
    // message, kept out of the event log.
    if (age(other) >= 3 * kSecond)
        CStatus::PostStatusMessage(ids::NO_VALID_POSITIONS);
    else
        CStatus::PostStatusMessage(ids::NO_VALID_POSITIONS_OTHER);
}

// ---------------------------------------------------------------------------
// File type and open command

void CPelmaris::RegisterFileTypes()
{
    // The executable runs as a model only under the model's name: the
    // commands name the link it was started by.
    const std::string module = m_paths.GetLaunchPath();
    struct KeyValue
    {
        const char* key;
        std::string value;
    };
    // Written in order, starting with the type's own key, then its icon, the DDE open text and the
    // open command; ".raw" is pointed at it only after all four succeed.
    const KeyValue keys[] = {
        {"EchoSounderRawData", "Echosounder Replay"},
        {"EchoSounderRawData\\DefaultIcon", module + ",1"},
        {"EchoSounderRawData\\shell\\open\\ddeexec", "[open(\"%1\")]"},
        {"EchoSounderRawData\\shell\\open\\command", module + " /dde"},
    };
    for (const auto& kv : keys) {
        if (!m_userRegistry->SetString(HKEY_CLASSES_ROOT, kv.key, "", kv.value))
            return;  // stop at the first failure; start-up goes on
    }
    // ".raw" stays with a program that owns it already.
    std::string current;
    HKEY raw = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, ".raw", 0, KEY_READ, &raw) == ERROR_SUCCESS) {
        char buffer[520];
        // size goes in as the buffer's capacity and comes back as the bytes read; strnlen keeps
        // the copy inside those bytes even when no terminating zero is present.
        DWORD size = sizeof buffer;
        DWORD type = 0;
        if (RegQueryValueEx(raw, "", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            current.assign(buffer, strnlen(buffer, size));
        }
        RegCloseKey(raw);
    }
    // An empty or absent value, or one already naming this type, lets registration go on.
    if (!current.empty() && current != "EchoSounderRawData")
        return;
    if (!m_userRegistry->SetString(HKEY_CLASSES_ROOT, ".raw", "", "EchoSounderRawData"))
        return;
    // The desktop association is written only once ".raw" points to this type.
    CDesktopAssociation::Write(m_identity.ProgramName(), m_paths.GetLaunchPath());
}

bool CPelmaris::OnDDECommand(const std::string& command)
{
    // Anything that is not an open command returns false. An empty file name only brings the frame
    // forward and starts no replay.
    const auto file = ParseDdeOpenCommand(command);
    if (!file)
        return false;
    if (IMainFrame* frame = GetMainFrame())
        frame->ShowForOpen(showWindowMode);
    if (!file->empty()) {
        CReplayFileList list;
        list.AddTail(*file);
        m_operation->PostStartWithFiles(list);
    }
    // The show mode applies once; every later open passes SW_UNSET.
    showWindowMode = SW_UNSET;
    return true;
}

// ---------------------------------------------------------------------------
// Language and help

std::string CPelmaris::GetResourceDllName(unsigned languageId) const
{
    // With language path "/x/lang/" and 1031 this gives "/x/lang/1031/Resource.dll".
    return m_paths.GetLanguagePath() + std::to_string(languageId) + "/Resource.dll";
}

bool CPelmaris::LoadResourceDll(unsigned languageId)
{
    // English needs no file; the built-in strings are used.
    if (CStringTable::IsEnglish(languageId)) {
        Strings().UseEnglish();
        return true;
    }
    const std::string path = GetResourceDllName(languageId);
    if (Strings().LoadFile(path, languageId))
        return true;
    // Without a language path the message is a fixed text; otherwise it is the loaded "file not
    // found" string followed by the path.
    if (m_paths.GetLanguagePath().empty())
        ::MessageBox(0, "LoadLibrary failed !", m_identity.ProgramName().c_str(), MB_OK);
    else
        ::MessageBox(0, (Strings().Load(ids::FILE_NOT_FOUND) + "\n\n" + path).c_str(), m_identity.ProgramName().c_str(),
                     MB_OK);
    return false;
}

bool CPelmaris::ChangeLanguage(unsigned languageId)
{
    // On a failed load the language, the saved setting and the help folder stay as they were.
    if (!LoadResourceDll(languageId))
        return false;
    m_language = languageId;
    WriteDword("", "Language", languageId);
    // The menu reloads only when the thread locale was set and a frame exists; the help folder
    // follows the new language in any case.
    if (::SetThreadLocale(languageId) && GetMainFrame())
        GetMainFrame()->ReloadMenu();
    m_help->SetHelpFolder(HelpFolder());
    return true;
}

std::string CPelmaris::HelpFolder()
{
    // Falls back to the 1033 folder without checking that it exists; the message shows only for a
    // language other than English.
    const std::string folder = m_paths.GetLanguagePath() + std::to_string(m_language) + "/help";
    if (CPaths::FolderExists(folder))
        return folder;
    const std::string english = m_paths.GetLanguagePath() + "1033/help";
    if (m_language != CStringTable::kEnglish)
        ::MessageBox(0, (Strings().Load(ids::FILE_NOT_FOUND) + "\n\n" + folder).c_str(),
                     m_identity.ProgramName().c_str(), MB_OK);
    return english;
}

// ---------------------------------------------------------------------------
// Power-off at the very end

void CPelmaris::PowerOffAtExit(const std::string& command)
{
    // Tests never power anything off, whatever they configure.
    if (std::getenv("ZELVAR_TEST")) {
        // Under test, the command runs only when it equals $ZELVAR_POWEROFF_COMMAND exactly.
        const char* configured = std::getenv("ZELVAR_POWEROFF_COMMAND");
        if (!configured || command != configured)
            return;
    }
    // Split on whitespace with no quoting: "systemctl poweroff" becomes two arguments, and an
    // argument containing a space cannot be passed.
    std::istringstream words(command);
    std::vector<std::string> args;
    for (std::string w; words >> w;)
        args.push_back(w);
    CChildProcess::Run(args);
}

}  // namespace app
