/*
 * Resolves the program's folders and settings paths from the model's settings root, mapping stored
 * Windows paths onto this system and ending each folder with '/'. Locate must run first, because
 * the settings, transceiver list and other folders are built from the program and data folders it
 * sets. CreateSettingsFolders fixes the serialize path, and SetSerializePath keeps SettingsFolder
 * in step with it. The history path and the profile are not kept: they are read from the store on
 * each call.
 */
#include "app/ApplicationPaths.h"

#include "app/SounderIdentity.h"
#include "base/EchosounderError.h"
#include "base/RegistrySupport.h"
#include "platform/Paths.h"

#include <filesystem>

namespace app {

namespace {

// An empty path stays empty, so "" gives "" while "/a" gives "/a/".
std::string WithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// A stored folder: Windows paths are mapped onto this system and every
// folder ends with a separator.
std::string StoredFolder(const std::string& text)
{
    return WithSlash(CPaths::MapWindowsPath(text));
}

// The link the program was started by, as a full path that is not resolved
// further (resolving would end at the executable, which runs as no model).
std::string LaunchPath(const std::string& argv0)
{
    // A bare name such as "qy" with program folder "/opt/p" becomes "/opt/p/qy". If absolute()
    // fails, argv0 is returned as given.
    if (argv0.find('/') == std::string::npos)
        return WithSlash(CPaths::ProgramFolder()) + argv0;
    std::error_code ec;
    const auto full = std::filesystem::absolute(argv0, ec);
    // lexically_normal only removes "." and ".." from the text and follows no link.
    return ec ? argv0 : full.lexically_normal().string();
}

std::string ReplaceAll(std::string text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
    return text;
}

}  // namespace

CApplicationPaths::CApplicationPaths(CRegistrySupport& registry, const HKEY& root, const CSounderIdentity& identity)
    : m_registry(registry), m_root(root), m_identity(identity)
{}

std::string CApplicationPaths::ReadString(const char* name) const
{
    std::string value;
    m_registry.GetString(m_root, "", name, value, TRUE);
    return value;
}

void CApplicationPaths::WriteString(const char* name, const std::string& value)
{
    m_registry.SetString(m_root, "", name, value);
}

void CApplicationPaths::Locate(const std::string& argv0)
{
    m_modulePath = CPaths::ModulePath();
    // An empty module path is fatal, since every later folder depends on where the program runs.
    if (m_modulePath.empty())
        ECHOSOUNDER_FATAL_ERROR("GetModuleFileName() failed");
    m_programFolder = WithSlash(CPaths::ProgramFolder());
    m_dataFolder = WithSlash(CPaths::DataRoot());
    m_launchPath = LaunchPath(argv0);
}

void CApplicationPaths::CreateSettingsFolders()
{
    std::string path = ReadString("SerializePath");
    if (path.empty()) {
        // A profile "A.B" lives in Settings/A/B/.
        path = WithSlash(GetSettingsPath()) + ReplaceAll(GetMcuMode(), '.', '/');
    } else {
        path = CPaths::MapWindowsPath(path);
    }
    SetSerializePath(path);
    // Folders are made directly; a stored path never reaches a shell.
    CPaths::CreateFolder(m_serializePath);
    CPaths::CreateFolder(WithSlash(GetSettingsPath()) + "Default/");
    CPaths::CreateFolder(m_dataFolder + "Diag/");
}

void CApplicationPaths::ReadTrListPath()
{
    m_trListPath = ReadString("TrListPath");
    // An empty stored value means the program folder.
    m_trListPath = m_trListPath.empty() ? m_programFolder : StoredFolder(m_trListPath);
}

void CApplicationPaths::ReadFolders()
{
    // Always the program folder, and written back to the store on each call.
    m_hxuSwPath = m_programFolder;
    WriteString("HxuSwPath", m_hxuSwPath);
    m_druPowerPath = ReadString("DruPowerTranslationPath");
    m_druPowerPath = m_druPowerPath.empty() ? m_programFolder : StoredFolder(m_druPowerPath);
    m_languagePath = ReadString("LanguagePath");
    // With no stored value, the Language folder under the program folder is used.
    m_languagePath = m_languagePath.empty() ? m_programFolder + "Language/" : StoredFolder(m_languagePath);
}

void CApplicationPaths::SetSerializePath(const std::string& path)
{
    m_serializePath = WithSlash(path);
    // Both are set together, so SettingsFolder always holds the same path as GetSerializePath.
    m_settingsFolder.Set(m_serializePath);
}

std::string CApplicationPaths::GetSettingsPath() const
{
    return m_dataFolder + "Settings";
}

std::string CApplicationPaths::GetHistoryPath() const
{
    std::string path = ReadString("HistoryPath");
    // The default is built in Windows form, so it goes through the same mapping as a stored value.
    // Unlike the folders, it gets no trailing '/'.
    if (path.empty())
        path = std::string(ModelRow(m_identity.Model()).defaultFolder) + "\\history";
    return CPaths::MapWindowsPath(path);
}

void CApplicationPaths::SetHistoryPath(const std::string& path)
{
    WriteString("HistoryPath", path);
}

std::string CApplicationPaths::GetMcuMode() const
{
    // Read from the store on every call, so a SetMcuMode is seen at once.
    return ReadString("McuModus");
}

void CApplicationPaths::SetMcuMode(const std::string& mode)
{
    WriteString("McuModus", mode);
}

}  // namespace app
