// The application object: start-up by model, the program-wide members, the
// commands and services every subsystem calls, and shutdown.
#pragma once

#include "app/ApplicationHost.h"
#include "app/ApplicationPaths.h"
#include "app/Help.h"
#include "app/HelpPageViewer.h"
#include "app/MainFrameFactory.h"
#include "app/MainFrameInterface.h"
#include "app/MainWindow.h"
#include "app/ReplayState.h"
#include "app/SensorObjects.h"
#include "app/ShellOperation.h"
#include "app/SounderIdentity.h"
#include "base/AppIds.h"
#include "base/CommandTarget.h"
#include "base/ModelTable.h"
#include "base/RoleLink.h"
#include "base/SettingsFolder.h"
#include "platform/Registry.h"
#include "platform/WinTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CRegistrySupport;
class CWorkload;
class CEchoSounder;

namespace app {

// The show-window mode of the open command.
inline constexpr int SW_UNSET = -1;
inline constexpr int SW_SHOWNORMAL = 1;

class CPelmaris : public ICommandTarget
{
public:
    // frames: builds the main frame from a menu resource (the program's Qt
    // frame, or a test's). helpViewer: what opens the help's pages.
    explicit CPelmaris(const TRoleLink<IMainFrameFactory>& frames = NullLink<IMainFrameFactory, CNoMainFrameFactory>(),
                       const TRoleLink<IHelpPageViewer>& helpViewer = NullLink<IHelpPageViewer, CNoHelpPageViewer>());
    ~CPelmaris() override;
    CPelmaris(const CPelmaris&) = delete;
    CPelmaris& operator=(const CPelmaris&) = delete;

    // argv as the program got it (argv[0] names the model). TRUE: run the
    // message loop; FALSE: end the program.
    BOOL InitInstance(const std::vector<std::string>& argv);

    // Operation control and the program around the shell. Both outlive this
    // object; without them the shell runs on its own (CShellOperation,
    // CShellHost).
    void SetOperation(IOperationLink* link);
    IOperationLink& Operation() const { return *m_operation; }
    void SetHost(IApplicationHost* host);
    IApplicationHost& Host() const { return *m_host; }
    // The creation table; starts as SensorObjectTable(), tests may change it
    // before InitInstance.
    std::vector<SensorObjectRow> sensorTable;

    // The small things most of the program reads, each its own object that
    // the program hands to those that use it: the model, the paths, the main
    // window and whether the program replays.
    const CSounderIdentity& Identity() const { return m_identity; }
    CApplicationPaths& Paths() { return m_paths; }
    const CApplicationPaths& Paths() const { return m_paths; }
    const CMainWindow& MainWindow() const { return m_mainWindow; }
    const CReplayState& Replay() const { return m_replay; }

    // Model --------------------------------------------------------------
    SounderModel GetSounderType() const { return m_identity.Model(); }
    const std::string& GetSounderName() const { return m_identity.SounderName(); }
    bool IsTotalType() const { return m_identity.IsTotal(); }
    unsigned GetChannelMenuId() const { return m_identity.ChannelMenuId(); }
    const std::string& GetProgramName() const { return m_identity.ProgramName(); }

    // Paths (each folder ends with '/') -----------------------------------
    std::string GetSerializePath() const { return m_paths.GetSerializePath(); }
    void SetSerializePath(const std::string& path) { m_paths.SetSerializePath(path); }
    const CSettingsFolder& SettingsFolder() const { return m_paths.SettingsFolder(); }
    const std::string& GetTrListPath() const { return m_paths.GetTrListPath(); }
    const std::string& GetWritableTrListPath() const { return m_paths.GetWritableTrListPath(); }
    const std::string& GetHxuSwPath() const { return m_paths.GetHxuSwPath(); }
    const std::string& GetDruPowerTranslationPath() const { return m_paths.GetDruPowerTranslationPath(); }
    const std::string& GetLanguagePath() const { return m_paths.GetLanguagePath(); }
    const std::string& GetModulePath() const { return m_paths.GetModulePath(); }
    const std::string& GetProgramFolder() const { return m_paths.GetProgramFolder(); }
    const std::string& GetDataFolder() const { return m_paths.GetDataFolder(); }
    std::string GetSettingsPath() const { return m_paths.GetSettingsPath(); }
    std::string GetHistoryPath() const { return m_paths.GetHistoryPath(); }
    void SetHistoryPath(const std::string& path) { m_paths.SetHistoryPath(path); }
    std::string GetMcuMode() const { return m_paths.GetMcuMode(); }
    void SetMcuMode(const std::string& mode) { m_paths.SetMcuMode(mode); }
    void CreateSettingsFolders() { m_paths.CreateSettingsFolders(); }

    unsigned GetLanguage() const { return m_language; }
    const std::vector<std::string>& GetAdapterList() const { return m_adapters; }
    void ReadNetworkAdapters();

    int GetGreyScale() const { return m_greyScale; }
    int GetGreyScaleOnSidescan() const { return m_greyScaleOnSidescan; }
    int GetCopperOnSidescan() const { return m_copperOnSidescan; }
    void SetGreyScale(int on);
    void SetGreyScaleOnSidescan(int on);
    void SetCopperOnSidescan(int on);

    CWorkload& GetWorkload() { return *m_workload; }
    IMainFrame* GetMainFrame() const { return m_mainWindow.GetMainFrame(); }
    HWND GetMainWindow() const { return m_mainWindow.GetMainWindow(); }
    CHelp& GetHelp() { return *m_help; }

    // Objects ------------------------------------------------------------
    // The sensor or output object of a row (null when absent), and its typed
    // object. Any thread may look them up; an object a worker uses must
    // outlive that worker's use by the program's order (the sounder stops
    // before the sensors close, a reader ends before its object goes).
    CSensorObject* SensorObject(SensorId id) const
    {
        std::lock_guard lock(m_sensorLock);
        return m_sensors[static_cast<std::size_t>(id)].get();
    }
    template <class T>
    T* Sensor(SensorId id) const
    {
        // Cast under the lock: the object cannot be going meanwhile.
        std::lock_guard lock(m_sensorLock);
        auto* adapter = dynamic_cast<TSensorObject<T>*>(m_sensors[static_cast<std::size_t>(id)].get());
        return adapter ? adapter->Get() : nullptr;
    }
    CEchoSounder* GetEchoSounder() const;
    // The time that marks what happens now on the echograms: the running
    // sounder's latest ping time, without one the current time.
    std::uint64_t GetAnnotationTime() const;

    // Services -----------------------------------------------------------
    bool IsReplaying() const { return m_replay.IsReplaying(); }
    void AddAnnotation(const std::string& text, std::uint64_t fileTime);
    std::string GetPositionText() const;
    void SetPositionText(const std::string& text);
    std::string GetFileVersionText() const;
    // Every 10 s: an alarm when positions are expected but none came for 9 s
    // (the decoder's times of the last valid position and of the last other
    // position-like telegram, through the host).
    void CheckNavigationTimer();

    // Sound velocity profile text to the recorder and the outputs, and one
    // datagram to the recorder only (its result; 0 without a recorder).
    void SendToOutputs(const std::string& text, std::uint64_t fileTime);
    int ForwardToStore(const std::string& text);
    // Sets the PC clock to the received time plus what has passed since the
    // telegram came in, then ends the navigation's forced update.
    void SetComputerClock(std::uint64_t receptionTime, std::uint64_t receivedTime);

    // Names from the transceiver installation, each list handed to one
    // sensor object when it exists: every channel name, transceiver by
    // transceiver, to the navigation, purse seine and trawl; one name per
    // transceiver to the temperature and the hardware status; the
    // transceiver names and then the channel names to the heave.
    void FillChannelList();
    void UpdatePurseSeineChannelList();
    void UpdateTrawlChannelList();
    void UpdateTemperatureSourceList();
    void UpdateHardwareStatusSourceList();
    void UpdateHeaveSourceList();
    // All six, once the installation has changed.
    void UpdateSourceLists();
    // The printing document refreshes; the status bar learns whether it
    // has views.
    void RefreshMainFrame();

    // Values other subsystems keep here.
    std::atomic<double> tide{0.0};       // metres, negated tide telegram value
    std::atomic<int> historyFlag{0};     // picture history running (remote control)
    std::atomic<int> storedPingMode{0};  // 0 maximum, 1 single step, 2 interval
    std::atomic<int> echogramValue{0};
    void SetEchogramValue(int value) { echogramValue = value; }
    // Fixed-interval mode: every echogram's range follows the interval.
    // Kept as "FixedInterval" (1 on) and "FixedIntervalTime" (seconds, as
    // text) under the key "Echogram"; off unless the settings turn it on.
    std::atomic<bool> fixedInterval{false};
    std::atomic<double> fixedIntervalTime{0.0};  // seconds
    void SetFixedInterval(bool on, double seconds);
    std::atomic<double> levelTime{0.0};

    // File type and open command -----------------------------------------
    void RegisterFileTypes();
    bool OnDDECommand(const std::string& command);
    int showWindowMode = SW_SHOWNORMAL;

    // Language and help --------------------------------------------------
    std::string GetResourceDllName(unsigned languageId) const;
    bool LoadResourceDll(unsigned languageId);
    bool ChangeLanguage(unsigned languageId);
    // Folder of the help pages of the language in use (falls back to 1033).
    std::string HelpFolder();

    // Shutdown -----------------------------------------------------------
    // The first close of the main frame becomes stop and exit: true for that
    // one close of this program, false for every later one.
    bool TakeFirstClose() { return std::exchange(m_firstClose, false); }
    void CloseSensors();
    // Destroys every sensor and output object left (the destructor's step),
    // for a program that must see their threads end before its own objects
    // go.
    void DestroySensors();
    // The application's end, once: its navigation timer, the sensor and
    // output objects, the main frame, the help and the settings root go.
    // The destructor ends an application not ended before; a program ends it
    // where its frame must go, before what the frame reaches.
    void EndInstance();
    // Asks for the PC to power off; it happens at process end, after every
    // setting is saved (see PowerOffAtExit).
    void PowerOffComputer();
    bool IsPowerOffRequested() const { return m_operation->GetPowerOff(); }
    void SetPowerOffRequest(bool on) { m_operation->SetPowerOff(on); }
    bool PowerOffPending() const { return m_powerOffPending; }
    // The command that powers the PC off: $ZELVAR_POWEROFF_COMMAND, else the
    // text value PowerOffCommand under Debug, else "systemctl poweroff".
    std::string PowerOffCommand() const;
    // Runs the power-off command when PowerOffComputer was called. The
    // program calls it last, after the application object is gone.
    static void PowerOffAtExit(const std::string& command);

    // Commands -----------------------------------------------------------
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(CCmdUI& ui) override;
    // The settings dialog commands of the sensor and output objects: each
    // runs its object's dialog, greyed while it has none; false for any
    // other command. A target that routes an object's command ahead of
    // others (the outputs before the echo sounder) hands it here.
    bool OnSensorCommand(unsigned id);
    bool OnUpdateSensorCommand(CCmdUI& ui);
    // Targets offered a command before the application (printing document,
    // operation control, installation, environment, outputs, echo sounder).
    std::vector<ICommandTarget*> commandTargets;
    bool RouteCommand(unsigned id);
    bool RouteUpdate(CCmdUI& ui);

    std::array<int, 7> debugTrace{};
    int expCalculation = 0;
    int secondLayer = 0;

private:
    void ReadPaths();
    void ReadUnits();
    void ReadFixedInterval();
    void StartRequest(const std::vector<std::string>& args);
    void CreateSensorObjects();
    void DestroySensor(SensorId id, bool close);
    // The installed channel names, or one name per transceiver, to the
    // object of a row when it exists.
    void HandSourceList(SensorId id, bool transceiverNames);
    DWORD ReadDword(const char* sub, const char* name, DWORD def, bool writeBack = true);
    std::string ReadString(const char* sub, const char* name, const std::string& def, bool writeBack = true);
    void WriteDword(const char* sub, const char* name, DWORD value);
    void WriteString(const char* sub, const char* name, const std::string& value);

    std::vector<std::string> m_adapters;
    mutable std::mutex m_positionLock;
    std::string m_positionText;
    std::unique_ptr<CRegistrySupport> m_userRegistry;
    HKEY m_userRoot = nullptr;
    CSounderIdentity m_identity;
    CApplicationPaths m_paths{*m_userRegistry, m_userRoot, m_identity};
    const TRoleLink<IMainFrameFactory>& m_frames;
    std::unique_ptr<CWorkload> m_workload;
    std::unique_ptr<CHelp> m_help;
    int m_greyScale = 1;
    int m_greyScaleOnSidescan = 0;
    int m_copperOnSidescan = 0;
    unsigned m_language = 1033;
    CMainWindow m_mainWindow;
    std::unique_ptr<CShellOperation> m_shellOperation;
    IOperationLink* m_operation = nullptr;
    CReplayState m_replay{m_operation};
    CShellHost m_shellHost;
    IApplicationHost* m_host = &m_shellHost;
    // Written on the user-interface thread, read from any.
    mutable std::mutex m_sensorLock;
    std::array<std::unique_ptr<CSensorObject>, kSensorCount> m_sensors{};
    std::uintptr_t m_navigationTimer = 0;
    bool m_firstClose = true;
    bool m_powerOffPending = false;
    bool m_initialised = false;
    bool m_ended = false;
};

}  // namespace app
