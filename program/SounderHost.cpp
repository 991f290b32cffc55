#include "program/SounderHost.h"

#include "app/Pelmaris.h"
#include "app/Workload.h"
#include "app/ui/MainFrame.h"
#include "base/EchosounderError.h"
#include "base/RegistrySupport.h"
#include "base/ReplayFileList.h"
#include "base/Status.h"
#include "display/ESDocList.h"
#include "outputs/OutputList.h"
#include "platform/ClockSetter.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "program/ProgramChannelLinks.h"
#include "program/RecorderLink.h"
#include "recording/EngineStore.h"
#include "recording/Replay.h"
#include "recording/Store.h"
#include "recording/StoreStatusEvents.h"
#include "recording/ui/StoreDialog.h"
#include "recording/ui/StoreEchogram.h"
#include "sensors/Annotation.h"
#include "sensors/Environment.h"
#include "sounder/OperationControl.h"
#include "transceivers/UnitTimings.h"

#include <array>

namespace app {

namespace {
// To the host's own window: run "Store..." on the recorder.
constexpr UINT kRunStore = WM_USER + 1;
}  // namespace

CSounderHost::CSounderHost(const SParts& parts)
    : m_parts(parts),
      m_transceiverServices(parts.application, parts.transceiverDialogs, parts.pingerMode, parts.channelLinks,
                            parts.environment, parts.decoder, parts.unitSoftwareFolder, parts.links),
      m_transceiverTypes(m_transceiverServices.TypeServices()),
      m_rawData(parts.operation, parts.recorder, parts.links)
{}

CSounderHost::~CSounderHost()
{
    if (m_storeRequests)
        DestroyWindow(m_storeRequests);
}

void CSounderHost::Init()
{
    m_transceiverServices.Init();
    // A replay started to save data asks for "Store..." from its ping-data
    // thread; the dialog runs here, on the user-interface thread.
    m_storeRequests = CreateMessageWindow([this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kRunStore)
            OnStore();
        return 0;
    });
}

void CSounderHost::OnStore()
{
    COperationControl& operation = m_parts.operation;
    CEchoSounder* sounder = operation.GetEchoSounder();
    if (!sounder || !sounder->GetRecorder())
        return;
    const auto channelSlots = ChannelSlots();
    const auto dialog = [this](zv::recording::SStoreDialogValues& values) {
        if (const auto& seam = m_parts.storeDialog)
            return seam(values);
        zv::recording::CStoreDialog dialog(values, MainFrameOf(m_parts.application));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        values = dialog.Values();
        return true;
    };
    // The dialog runs a message loop in which an operation command may delete
    // the sounder: the recorder is looked up again after it.
    zv::recording::CStore::OnStore([this] { return m_parts.recorder.Current(); }, channelSlots, dialog,
                                   [](const std::string& text) {
                                       return MessageBox(GetMainWindow(), text, "Store",
                                                         MB_RETRYCANCEL | MB_ICONSTOP) == IDRETRY;
                                   });
}

void CSounderHost::OnEchogramStorage()
{
    CEchoSounder* sounder = m_parts.operation.GetEchoSounder();
    if (!sounder || !sounder->GetRecorder())
        return;
    const auto dialog = [this](zv::recording::SStoreEchogramValues& values) {
        if (const auto& seam = m_parts.echogramDialog)
            return seam(values);
        zv::recording::CStoreEchogram dialog(values, MainFrameOf(m_parts.application));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        values = dialog.Values();
        return true;
    };
    // As with "Store...": an operation command in the dialog's message loop
    // may delete the sounder, so the recorder is looked up again after it.
    zv::recording::CStore::OnEchogramStorage([this] { return m_parts.recorder.Current(); }, ChannelSlots(), dialog);
}

std::array<zv::recording::SStoreDialogValues::SSlot, 4> CSounderHost::ChannelSlots()
{
    std::array<COperationControl::ChannelDisplay, 8> displays;
    int arrangement = 0, extra = 0;
    m_parts.operation.GetChannelDisplays(displays, arrangement, extra);
    std::array<zv::recording::SStoreDialogValues::SSlot, 4> slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i] = {displays[i].bExists != 0, displays[i].sLongChannelID};
    return slots;
}

std::unique_ptr<CTransceiver> CSounderHost::CreateTransceiver(TransceiverType, int index,
                                                              const InstalledTransceiverInfo& info, HKEY key)
{
    m_parts.channelLinks.NewSounder();
    std::unique_ptr<CTransceiver> transceiver =
        m_transceiverTypes.Create({m_parts.installation, index, info, key, m_transceiverServices, m_parts.unitTimings});
    // The unit's channels keep their keys below the sounder's, and each
    // channel's mode, pulse length and power also in a file of the current
    // profile's folder: without both the unit neither saves nor loads them.
    if (transceiver) {
        transceiver->SetTemperatureSource(&m_temperatureSource);
        transceiver->SetRegistryKey(key);
        transceiver->SetSettingsFolder(m_parts.application.GetSerializePath());
    }
    return transceiver;
}

std::unique_ptr<CTransceiver> CSounderHost::CreateReplay(const CReplayFileList* files, HKEY)
{
    if (!files)
        return nullptr;
    m_parts.channelLinks.NewSounder();
    auto replay = std::make_unique<zv::recording::CReplay>(*files, m_parts.replay, &m_parts.channelLinks.Roles());
    // A file that cannot be opened gives no channels: no sounder is started.
    if (!replay->IsOpen())
        return nullptr;
    // The replayed water temperature goes to the program's sensor; the
    // channel query (recording, calibration) reads it back from there as it
    // does for a live unit.
    replay->SetTemperatureSource(&m_temperatureSource);
    return replay;
}

std::unique_ptr<IPingDocuments> CSounderHost::CreateDocuments()
{
    return std::make_unique<CESDocList>();
}

std::unique_ptr<CAnnotation> CSounderHost::CreateAnnotation()
{
    auto annotation = std::make_unique<CAnnotation>(m_parts.annotation);
    // The settings live under the model's root, which start-up opened; the
    // timer runs on this (the user-interface) thread.
    annotation->SetUserKey(CRegistrySupport::UserRootKey());
    return annotation;
}

std::unique_ptr<ISurveyControl> CSounderHost::CreateSurveyControl(CEchoSounder& sounder)
{
    return std::make_unique<CHBX>(m_parts.hbxHost, sounder, m_parts.application.GetSounderType(), m_parts.hbx);
}

std::unique_ptr<IPingRecorder> CSounderHost::CreateRecorder(CEchoSounder& sounder, HKEY key,
                                                            const std::string& sequenceFile)
{
    return m_parts.recorder.Attach(std::make_unique<zv::recording::CEngineStore>(
        sounder, m_parts.recorderApplication, m_parts.storeEvents, &m_rawData, key, sequenceFile,
        m_parts.application.GetSounderType(), m_parts.depthTelegramSources));
}

void CSounderHost::AddPingToHistory(std::uint64_t pingTime)
{
    m_parts.geographicHistory->AddPing(pingTime);
}

void CSounderHost::SendPingToOutputs(CEchoSounder& sounder, const CPingRound& round)
{
    m_parts.outputs.TakePing(
        {sounder, round, m_parts.environment.GetSoundVelocity(), m_parts.waterTemperature->GetTemperature()});
}

bool CSounderHost::GetPingerInterval(double& seconds)
{
    return m_parts.pingerMode->GetPingInterval(seconds);
}

double CSounderHost::GetMeanSoundVelocity(double depth)
{
    return m_parts.environment.GetMeanSoundVelocity(0.0, depth);
}

bool CSounderHost::GetPingerScaledInterval(double& seconds)
{
    return m_parts.pingerMode->GetPingerScaledInterval(seconds);
}

void CSounderHost::StopPinger()
{
    m_parts.pingerMode->SetActive(false);
}

double CSounderHost::ReadWorkload()
{
    return m_parts.application.GetWorkload().GetLoad();
}

void CSounderHost::SampleWorkload()
{
    m_parts.application.GetWorkload().Sample();
}

void CSounderHost::StatusMessage(unsigned stringId)
{
    CStatus::PostStatusMessage(stringId);
}

void CSounderHost::Warning(const std::string& text)
{
    EchosounderWarning("EchoSounder", __LINE__, "%s", text.c_str());
}

void CSounderHost::LinkLost()
{
    // A unit that fell silent is a standing fault until it is set up again.
    CStatus::PostAlarm(ids::TRANSCEIVER_LINK_LOST);
}

void CSounderHost::RequestReplayStore()
{
    PostMessage(m_storeRequests, kRunStore, 0, 0);
}

void CSounderHost::SetClockFromTelegram(std::uint64_t received, std::uint64_t telegram)
{
    SNavigationSettings navigation;
    m_parts.navigation->GetNavigationSettings(navigation);
    const std::int64_t latency = static_cast<std::int64_t>(navigation.Latency * 10000.0);
    const std::int64_t now = static_cast<std::int64_t>(CFileTime::Now());
    const std::int64_t target =
        now + static_cast<std::int64_t>(telegram) + latency - static_cast<std::int64_t>(received);
    if (target > 0)
        CClockSetter::SetUtc(static_cast<std::uint64_t>(target));
    m_parts.navigation->EndForceUpdate();
    // Samples stamped by the old clock would be looked up by the new one.
    m_parts.channelLinks.MotionSensor().ResetHistory();
}

}  // namespace app
