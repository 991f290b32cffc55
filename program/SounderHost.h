// What the running sounder gets from the program: its transceivers (the
// network units, or replay), its documents and recorder, the objects that
// take part in every ping, and the shell's services.
#pragma once

#include "outputs/HBX.h"
#include "platform/WinTypes.h"
#include "program/AbsentRoles.h"
#include "program/Link.h"
#include "program/ProgramTransceiverServices.h"
#include "program/RawDataLink.h"
#include "recording/ReplayRoles.h"
#include "recording/StoreApplication.h"
#include "recording/StoreDialogValues.h"
#include "sensors/AnnotationHost.h"
#include "sensors/GeographicHistory.h"
#include "sounder/EchoSounderHost.h"
#include "transceivers/Transceiver.h"
#include "transceivers/TransceiverTypeTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CEnvironment;
class IDepthTelegramSources;
class CNmeaDecoder;
class COperationControl;
class COutputList;
class CTransceiverInstallation;
struct UnitTimings;

namespace zv::recording {
class CStoreStatusEvents;
struct SStoreEchogramValues;
}  // namespace zv::recording

namespace app {

class CPelmaris;
class CProgramChannelLinks;
class CRecorderLink;

class CSounderHost final : public IEchoSounderHost
{
public:
    // What the host and the units and replays it makes use of the program.
    struct SParts
    {
        CPelmaris& application;
        CTransceiverInstallation& installation;
        CProgramChannelLinks& channelLinks;
        CRecorderLink& recorder;
        // What the recorder's depth telegram is formatted with.
        const IDepthTelegramSources& depthTelegramSources;
        zv::recording::CStoreStatusEvents& storeEvents;
        CEnvironment& environment;
        COutputList& outputs;
        CNmeaDecoder& decoder;
        transceiversui::CTransceiverDialogs& transceiverDialogs;
        COperationControl& operation;
        IHbxHost& hbxHost;
        const TRoleLink<IGeographicHistory>& geographicHistory;
        const TRoleLink<IPingerLink>& pingerMode;
        const TSharedLink<INavigationSteps, CAbsentNavigationSteps>& navigation;
        const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& waterTemperature;
        // Each running sounder's annotation, recorder and replay.
        const TRoleLink<IAnnotationHost>& annotation;
        const TRoleLink<zv::recording::IStoreApplication>& recorderApplication;
        zv::recording::SReplayRoles replay;
        CLinkList& links;
        // The program's settings for its units, its survey control exchange
        // and its recorder dialogs (empty: the real dialogs).
        const UnitTimings& unitTimings;
        const std::string& unitSoftwareFolder;
        const CHBX::Options& hbx;
        const std::function<bool(zv::recording::SStoreDialogValues&)>& storeDialog;
        const std::function<bool(zv::recording::SStoreEchogramValues&)>& echogramDialog;
    };

    explicit CSounderHost(const SParts& parts);
    ~CSounderHost() override;
    CSounderHost(const CSounderHost&) = delete;
    CSounderHost& operator=(const CSounderHost&) = delete;

    // Once the main frame exists: the search dialog of the network units
    // runs on this thread, and "Store..." requests of a replay reach it.
    void Init();
    // The transceiver types the sounder may make, and what every unit it
    // makes gets of the program.
    CTransceiverTypeTable& TransceiverTypes() { return m_transceiverTypes; }
    CProgramTransceiverServices& TransceiverServices() { return m_transceiverServices; }
    // Where each recorder made sends its raw data.
    CRawDataLink& RawData() { return m_rawData; }
    // "Store...": the recorder's settings dialog on the running sounder.
    void OnStore();
    // "Echogram Storage Parameters": the recorder's echogram storage dialog.
    void OnEchogramStorage();

    std::unique_ptr<CTransceiver> CreateTransceiver(TransceiverType type, int index,
                                                    const InstalledTransceiverInfo& info, HKEY key) override;
    std::unique_ptr<CTransceiver> CreateReplay(const CReplayFileList* files, HKEY key) override;
    std::unique_ptr<IPingDocuments> CreateDocuments() override;
    std::unique_ptr<IPingRecorder> CreateRecorder(CEchoSounder& sounder, HKEY key,
                                                  const std::string& sequenceFile) override;
    std::unique_ptr<ISurveyControl> CreateSurveyControl(CEchoSounder& sounder) override;
    std::unique_ptr<CAnnotation> CreateAnnotation() override;
    void AddPingToHistory(std::uint64_t pingTime) override;
    void SendPingToOutputs(CEchoSounder& sounder, const CPingRound& round) override;
    bool GetPingerInterval(double& seconds) override;
    bool GetPingerScaledInterval(double& seconds) override;
    void StopPinger() override;
    double GetMeanSoundVelocity(double depth) override;
    double ReadWorkload() override;
    void SampleWorkload() override;
    void StatusMessage(unsigned stringId) override;
    void Warning(const std::string& text) override;
    void LinkLost() override;
    void RequestReplayStore() override;
    // The computer's clock to now plus the telegram's time less its
    // reception time, the line's latency added (the telegram's time is
    // that much older than its reception); navigation's forced update ends
    // and the heave sensor forgets the motion it had.
    void SetClockFromTelegram(std::uint64_t received, std::uint64_t telegram) override;

private:
    std::array<zv::recording::SStoreDialogValues::SSlot, 4> ChannelSlots();

    SParts m_parts;
    // Outlive every transceiver that uses them: operation control deletes
    // the sounder before the program lets these go. Each type's row hands
    // its units the services' part of their type.
    CProgramTransceiverServices m_transceiverServices;
    CTransceiverTypeTable m_transceiverTypes;
    HWND m_storeRequests = 0;
    CRawDataLink m_rawData;
    // What each unit records as the water temperature of its pings: the
    // sensor's valid temperature, 0.0 without one.
    class CWaterTemperatureSource final : public ITemperatureSource
    {
    public:
        explicit CWaterTemperatureSource(const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& sensor)
            : m_sensor(sensor)
        {}
        double GetTemperature() const override { return m_sensor->GetTemperature().value_or(0.0); }

    private:
        const TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& m_sensor;
    } m_temperatureSource{m_parts.waterTemperature};
};

}  // namespace app
