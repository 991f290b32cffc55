// The program's folders and the settings paths in use, read at start-up
// from the model's settings root (each folder ends with '/').
#pragma once

#include "base/SettingsFolder.h"
#include "platform/Registry.h"

#include <string>

class CRegistrySupport;

namespace app {

class CSounderIdentity;

class CApplicationPaths
{
public:
    // registry and root: the model's settings root, opened before the paths
    // are read; identity: the model, whose default history folder it is.
    CApplicationPaths(CRegistrySupport& registry, const HKEY& root, const CSounderIdentity& identity);

    // The folders of the executable, of the program and of the data that
    // stands for it, and the path the program was started by.
    void Locate(const std::string& argv0);
    // The serialize path (from the settings, else the profile's folder
    // under Settings), made with the default profile and Diag folders.
    void CreateSettingsFolders();
    // The transceiver list folder; then the other folders, which start-up
    // reads after what lives in the transceiver list folder has started.
    void ReadTrListPath();
    void ReadFolders();

    std::string GetSerializePath() const { return m_serializePath; }
    void SetSerializePath(const std::string& path);
    // The serialize path for the objects that keep their settings in files
    // of their own (channel frames, bottom detectors).
    const CSettingsFolder& SettingsFolder() const { return m_settingsFolder; }
    const std::string& GetTrListPath() const { return m_trListPath; }
    // The transceiver list folder for what the program writes below it (the
    // operation settings folders): the program folder is never written on
    // this system, so that share of it lies in the data folder.
    const std::string& GetWritableTrListPath() const
    {
        return m_trListPath == m_programFolder ? m_dataFolder : m_trListPath;
    }
    const std::string& GetHxuSwPath() const { return m_hxuSwPath; }
    const std::string& GetDruPowerTranslationPath() const { return m_druPowerPath; }
    const std::string& GetLanguagePath() const { return m_languagePath; }
    const std::string& GetModulePath() const { return m_modulePath; }
    const std::string& GetLaunchPath() const { return m_launchPath; }
    const std::string& GetProgramFolder() const { return m_programFolder; }
    // The writable folder that stands for the program folder.
    const std::string& GetDataFolder() const { return m_dataFolder; }
    std::string GetSettingsPath() const;
    std::string GetHistoryPath() const;
    void SetHistoryPath(const std::string& path);
    // The settings profile ("A.B" lives in Settings/A/B/).
    std::string GetMcuMode() const;
    void SetMcuMode(const std::string& mode);

private:
    std::string ReadString(const char* name) const;
    void WriteString(const char* name, const std::string& value);

    CRegistrySupport& m_registry;
    const HKEY& m_root;
    const CSounderIdentity& m_identity;
    std::string m_serializePath;
    CSettingsFolder m_settingsFolder;
    std::string m_trListPath;
    std::string m_hxuSwPath;
    std::string m_druPowerPath;
    std::string m_languagePath;
    std::string m_modulePath;
    // The path the program was started by: the model's link beside the
    // executable (the program folder's entry when started through PATH).
    std::string m_launchPath;
    std::string m_programFolder;
    std::string m_dataFolder;
};

}  // namespace app
