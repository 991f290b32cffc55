// Operation control in the running program: the link through which the
// application object posts and executes operation commands, and what those
// commands reach of the program (screen layout, main frame, settings,
// sensors, factory settings). Menu commands reach operation control through
// the program's command targets (CProgramCommands).
#pragma once

#include "app/LayoutChannels.h"
#include "app/LayoutFrameFactory.h"
#include "app/LayoutHistory.h"
#include "app/OperationLink.h"
#include "app/Skjerm.h"
#include "base/RoleLink.h"
#include "engine/ui/OperationDialog.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "sensors/GeographicHistory.h"
#include "sounder/EchoSounder.h"
#include "sounder/OperationHost.h"

#include <memory>
#include <vector>

class CEnvironment;
class CExternalDepth;
class COperationControl;
class COutputList;
class CTransceiverInstallation;

namespace app {

class CBootServer;
class CPelmaris;
class CPrintingLink;
class CProgramChannelFrames;
class CRecorderLink;
class CSounderHost;
class CStandardESLayout;

class CProgramOperation final : public IOperationLink, public IOperationHost, public IOperationDialogLinks
{
public:
    // Operation control is reached once the application has the link
    // initialise it.
    struct Collaborators
    {
        CPelmaris& application;
        COperationControl& operation;
        CTransceiverInstallation& installation;
        CBootServer& bootServer;
        CSounderHost& sounderHost;
        CPrintingLink& printing;
        CEnvironment& environment;
        COutputList& outputs;
        CExternalDepth& externalDepth;
        CRecorderLink& recorder;
        const TLink<IPingerLink, CNoPingerLink>& pingerMode;
        const TRoleLink<IGeographicHistory>& geographicHistory;
        // What each layout and its frames read and tell.
        CProgramChannelFrames& layoutFrames;
        const TRoleLink<ILayoutFrameFactory>& frameFactory;
        const TRoleLink<ILayoutChannels>& layoutChannels;
        const TRoleLink<ILayoutHistory>& layoutHistory;
        // The sounder's workers wait this long before the first ping.
        int workerStartDelayMs = 0;
        // How long the sounder waits for each trigger.
        CEchoSounder::TriggerTimeouts triggerTimeouts{};
    };
    explicit CProgramOperation(const Collaborators& collaborators);
    ~CProgramOperation() override;
    CProgramOperation(const CProgramOperation&) = delete;
    CProgramOperation& operator=(const CProgramOperation&) = delete;

    CStandardESLayout* Layout() const { return m_layout.get(); }

    // IOperationLink
    void Init() override;
    int GetTransceiverCount() override;
    std::vector<InstalledTransceiver> GetInstalledTransceivers() override;
    void PostStartWithFiles(const CReplayFileList& files) override;
    void PostRestart() override;
    void PostStop(unsigned followUp) override;
    void PostStopAndExit() override;
    void QueueCommand(unsigned code, LPARAM parameter) override;
    void ExecuteCommand(unsigned code, LPARAM parameter) override;
    CEchoSounder* GetEchoSounder() override;
    bool IsReplaying() override;
    std::uint64_t GetLatestPingTime() override;
    void SetPowerOff(bool on) override;
    bool GetPowerOff() override;

    // IOperationHost
    bool CreateLayout(const Displays& displays, int arrangement) override;
    void DeleteLayout() override;
    void ClearPendingNewLayout() override;
    void StopPingTimer() override;
    void StatusBarModel(SounderModel model) override;
    void StatusBarStarting() override;
    void EnableMessagePane(bool sync) override;
    bool ShiftOrSecondaryButtonHeld() override;
    std::string GetProfile() override;
    void SetProfile(const std::string& profile) override;
    void SetSettingsFolder(const std::string& folder) override;
    void CloseSensors() override;
    void PowerOff() override;
    void FactoryDefaults() override;
    void HistorySaving(bool on) override;
    void NameExternalDepthSource(int source, const std::string& shortId) override;
    void ResetGeographicHistory() override;
    bool RunOperationDialog(SOperationDialogValues& values) override;
    std::vector<std::string> InstalledChannelNames() override;
    // "Pinger Mode" stays greyed while the program has no pinger mode.
    bool HasPingerMode() override;
    bool SynchronisePinger() override;
    void SetPingerActive(bool active) override;
    bool GetEnvironmentUpdateFlag() override;
    void SetEnvironmentUpdateFlag(bool on) override;
    void SounderChanged() override;

    // IOperationDialogLinks
    bool ChooseReplayFiles(QWidget* parent, int& loop, int& saveData, int& changeInstallation, int& changeSvp,
                           std::vector<std::string>& files) override;
    bool IsRecording() override;
    std::string GetHistoryPath() override;
    void SetHistoryPath(const std::string& path) override;
    void RememberRate(int rate) override;
    int RememberedRate() override;

private:
    const Collaborators m_parts;
    std::unique_ptr<CStandardESLayout> m_layout;
};

}  // namespace app
