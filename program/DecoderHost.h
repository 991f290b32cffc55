// What the telegram decoder reaches in the running program: the application
// object, the running sounder with its recorder and annotations, the
// geographic history, the external depth sources, the history printing and
// the output list. The navigation object's settings and steps (forced clock
// update, measured speed, clock pane) go through the program's link to it.
#pragma once

#include "base/RoleLink.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "sensors/NavigationSettingsCache.h"
#include "sensors/NmeaDecoderHost.h"

class COperationControl;
class COutputList;

namespace app {

class CPelmaris;
class CPrintingLink;
class CRecorderLink;

class CDecoderHost final : public INmeaDecoderHost
{
public:
    CDecoderHost(CPelmaris& application, COperationControl& operation,
                 const TSharedLink<INavigationSteps, CAbsentNavigationSteps>& navigation, CRecorderLink& recorder,
                 const TRoleLink<IGeographicHistory>& geographicHistory, CExternalDepth& externalDepth,
                 CPrintingLink& printing, COutputList& outputs)
        : m_application(application),
          m_operation(operation),
          m_navigation(navigation),
          m_recorder(recorder),
          m_geographicHistory(geographicHistory),
          m_externalDepth(externalDepth),
          m_printing(printing),
          m_outputs(outputs)
    {}

    SounderModel GetModel() override;
    bool HasMainWindow() override;
    void AddAnnotation(const std::string& text, std::uint64_t time) override;
    void ShowPositionText(const std::string& text) override;
    void SetTide(double metres) override;
    void PostStatusMessage(const std::string& text) override;
    void SetComputerClock(std::uint64_t utc) override;
    // Navigation's settings as last read from it: asked again only after
    // NavigationSettingsChanged.
    bool GetNavigationSettings(SNavigationSettings& settings) override;
    // Navigation's settings changed, or the object came or went.
    void NavigationSettingsChanged() { m_navigationSettings.Invalidate(); }
    INavigationSettingsReaders& NavigationSettings() { return m_navigationSettings; }
    bool IsClockRequest() override;
    void EndForceUpdate() override;
    void SetClockTime(const SYSTEMTIME& time, const std::string& clockText, const std::string& dateText) override;
    void SetMeasuredSpeed(double knots) override;
    bool IsSounderRunning() override;
    bool IsClockRequestPending() override;
    void SetPingRecord(std::uint64_t received, std::uint64_t telegram) override;
    bool GetNavigationAnnotation(std::uint32_t& interval) override;
    bool HasRecorder() override;
    // The antenna height, which the recorder's xyz lines are given less.
    void SetHeaderValue(double antennaHeight) override;
    void WriteNmeaToFiles(const std::string& sentence, std::uint64_t received) override;
    void WriteNmeaDatagram(const std::string& sentence, std::uint64_t received) override;
    IGeographicHistory* GetGeographicInfo() override;
    CExternalDepth* GetExternalDepth() override;
    void RemoteControl(const std::string& telegram, std::uint64_t received) override;
    void PrintText(const std::string& text, std::uint64_t received) override;
    void ForwardToPostProcessing(const std::string& text) override;
    void RelayToOutputs(const std::string& telegram, std::uint64_t time) override;

private:
    CPelmaris& m_application;
    COperationControl& m_operation;
    const TSharedLink<INavigationSteps, CAbsentNavigationSteps>& m_navigation;
    CRecorderLink& m_recorder;
    const TRoleLink<IGeographicHistory>& m_geographicHistory;
    CExternalDepth& m_externalDepth;
    CPrintingLink& m_printing;
    COutputList& m_outputs;
    CNavigationSettingsCache m_navigationSettings;
};

}  // namespace app
