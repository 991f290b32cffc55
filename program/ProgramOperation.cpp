/*
 * Connects the application to operation control. Init sets up the transceiver installation, boot
 * server and sounder host, then hands operation control a sounder context and makes this object
 * its host before starting it. Posted and executed commands go to operation control, and its host
 * callbacks reach the main frame, the screen layout, the application's settings and sensors, and
 * the printing and outputs. The current screen layout is owned here and replaced only when a new
 * one arranges. Most calls that reach the main frame check first that it exists.
 */
#include "program/ProgramOperation.h"

#include "app/StandardESLayout.h"
#include "app/ui/MainFrame.h"
#include "base/ReplayFileList.h"
#include "display/ESDocList.h"
#include "display/HistoryPrinting.h"
#include "engine/Channel.h"
#include "outputs/LX750.h"
#include "outputs/OutputList.h"
#include "program/BootServer.h"
#include "program/PrintingLink.h"
#include "program/ProgramChannelFrames.h"
#include "program/RecorderLink.h"
#include "program/SensorDeclarations.h"
#include "program/SounderHost.h"
#include "recording/Store.h"
#include "recording/ui/ReplayFileDialog.h"
#include "sensors/Environment.h"
#include "sensors/ExternalDepth.h"
#include "sounder/OperationControl.h"
#include "transceivers/TransceiverInstallation.h"

#include <QGuiApplication>
#include <QMdiArea>

namespace app {

// The collaborator members are references, so the stored copy still refers to the same objects.
CProgramOperation::CProgramOperation(const Collaborators& collaborators) : m_parts(collaborators) {}

// Defined here, where CStandardESLayout is complete, so the unique_ptr can destroy it; the header
// only forward-declares it.
CProgramOperation::~CProgramOperation() = default;

// ---------------------------------------------------------------------------
// The application's link

void CProgramOperation::Init()
{
    CPelmaris& application = m_parts.application;
    COperationControl& operation = m_parts.operation;
    const SounderModel model = application.GetSounderType();
    CTransceiverInstallation& installation = m_parts.installation;
    // The installation is configured and initialised before the boot server and sounder host are
    // updated, and all of this happens before operation control, whose context points at the
    // installation.
    installation.SetModel(model);
    installation.SetTrListPath(application.GetTrListPath());
    installation.Initialize();
    m_parts.bootServer.UpdateUnits();
    m_parts.sounderHost.Init();

    CEchoSounder::Context context;
    context.installation = &installation;
    context.host = &m_parts.sounderHost;
    context.model = model;
    context.transceiverTypes = &m_parts.sounderHost.TransceiverTypes();
    context.workerStartDelayMs = m_parts.workerStartDelayMs;
    context.triggerTimeouts = m_parts.triggerTimeouts;
    // Only the first adapter is used; with an empty list the context keeps its default address.
    if (!application.GetAdapterList().empty())
        context.adapterAddress = application.GetAdapterList().front();
    context.productVersion = application.GetFileVersionText();
    context.trListPath = application.GetTrListPath();
    // The context, model and paths are all set before SetHost and Init, so operation control
    // starts with them in place.
    operation.SetEchoSounderContext(context);
    operation.SetModel(model);
    operation.SetTrListPath(application.GetWritableTrListPath());
    operation.SetSerializePath(application.GetSerializePath());
    // From here on, operation control's layout, status bar and settings callbacks land on the
    // IOperationHost methods below.
    operation.SetHost(this);
    operation.Init();
}

int CProgramOperation::GetTransceiverCount()
{
    return m_parts.installation.GetTransceiverCount();
}

std::vector<IOperationLink::InstalledTransceiver> CProgramOperation::GetInstalledTransceivers()
{
    CTransceiverInstallation& installation = m_parts.installation;
    std::vector<InstalledTransceiver> installed;
    for (int t = 0; t < installation.GetTransceiverCount(); ++t) {
        // Transceivers whose info cannot be read are skipped, so the list can be shorter than
        // GetTransceiverCount.
        const auto info = installation.GetTransceiverInfo(t);
        if (!info)
            continue;
        InstalledTransceiver transceiver{info->transceiverId, {}};
        // Channels that cannot be read are left out, so a transceiver may list fewer names than
        // its channelCount.
        for (int c = 0; c < info->channelCount; ++c)
            if (const auto channel = installation.GetTransceiverChannel(t, c))
                transceiver.channels.push_back(channel->description);
        installed.push_back(std::move(transceiver));
    }
    return installed;
}

void CProgramOperation::PostStartWithFiles(const CReplayFileList& files)
{
    // These post through COperationControl's static functions, not through the held operation
    // object.
    COperationControl::PostStartWithFiles(&files);
}

void CProgramOperation::PostRestart()
{
    COperationControl::PostRestart();
}

void CProgramOperation::PostStop(unsigned followUp)
{
    // The follow-up code is posted as the command itself.
    COperationControl::PostCommand(followUp);
}

void CProgramOperation::PostStopAndExit()
{
    m_parts.operation.PostCommand4002();
}

void CProgramOperation::QueueCommand(unsigned code, LPARAM parameter)
{
    // Queueing and executing differ only in the message id handed to operation control's handler.
    m_parts.operation.HandleMessage(WM_ES_OPERATIONCOMMAND, code, parameter);
}

void CProgramOperation::ExecuteCommand(unsigned code, LPARAM parameter)
{
    m_parts.operation.HandleMessage(WM_ES_EXECUTECOMMAND, code, parameter);
}

CEchoSounder* CProgramOperation::GetEchoSounder()
{
    return m_parts.operation.GetEchoSounder();
}

std::uint64_t CProgramOperation::GetLatestPingTime()
{
    std::uint64_t time = 0;
    // Returns 0 unless WithRunningSounder calls the lambda.
    m_parts.operation.WithRunningSounder([&](CEchoSounder& sounder) { time = sounder.GetLatestPingTime(); });
    return time;
}

bool CProgramOperation::IsReplaying()
{
    COperationControl& operation = m_parts.operation;
    // The mode is consulted only while a sounder exists; no sounder means not replaying.
    return operation.GetEchoSounder() && operation.GetMode() == CEchoSounder::kReplay;
}

void CProgramOperation::SetPowerOff(bool on)
{
    m_parts.operation.SetPowerOff(on);
}

bool CProgramOperation::GetPowerOff()
{
    return m_parts.operation.GetPowerOff();
}

// ---------------------------------------------------------------------------
// What the commands reach

bool CProgramOperation::CreateLayout(const Displays& displays, int arrangement)
{
    LayoutSource source;
    // Each display's flags become bools and its channel IDs are copied; source.displays needs at
    // least as many slots as displays has.
    for (std::size_t i = 0; i < displays.size(); ++i)
        source.displays[i] = {displays[i].bExists != 0, displays[i].bShown != 0, displays[i].sShortChannelID,
                              displays[i].sLongChannelID};
    source.arrangement = arrangement;
    source.echoSounderRuns = m_parts.operation.GetEchoSounder() != nullptr;
    // With no main frame, the client size stays at LayoutSource's defaults.
    if (CMainFrame* frame = MainFrameOf(m_parts.application)) {
        source.clientWidth = frame->MdiArea()->width();
        source.clientHeight = frame->MdiArea()->height();
    }
    const SounderModel model = m_parts.application.GetSounderType();
    // The channel frames forget their frames before the new layout is built, whether or not it
    // then arranges.
    m_parts.layoutFrames.ForgetFrames();
    // The history printing lets the echograms go, and leaves the sounder's
    // documents, before the frames go; it takes them and joins once the
    // layout is arranged.
    auto layout = std::make_unique<CStandardESLayout>(model, std::move(source), m_parts.frameFactory,
                                                      m_parts.layoutChannels, m_parts.layoutHistory);
    // On failure the new layout is destroyed here and m_layout keeps the previous one.
    if (!layout->Arrange())
        return false;
    m_layout = std::move(layout);
    return true;
}

void CProgramOperation::DeleteLayout()
{
    // With no layout only the reset runs; m_layout is empty afterwards either way.
    if (m_layout)
        m_layout->DeleteLayout();
    m_layout.reset();
}

void CProgramOperation::ClearPendingNewLayout()
{
    if (CMainFrame* frame = MainFrameOf(m_parts.application))
        frame->ClearNewLayoutPending();
}

void CProgramOperation::StopPingTimer()
{
    if (CMainFrame* frame = MainFrameOf(m_parts.application))
        frame->StopPingTimer();
}

void CProgramOperation::StatusBarModel(SounderModel)
{
    // The status bar was made with the program's panes for its model, which
    // never changes while it runs: there is nothing to hand over again.
}

void CProgramOperation::StatusBarStarting()
{
    // The status bar shows nothing of its own while a replay starts; its
    // panes fill from the first replayed ping.
}

void CProgramOperation::EnableMessagePane(bool sync)
{
    if (CMainFrame* frame = MainFrameOf(m_parts.application))
        frame->EnableMessagePane(sync);
}

bool CProgramOperation::ShiftOrSecondaryButtonHeld()
{
    // Read at the moment of the call: true when Shift is held or the right mouse button is down.
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) ||
           (QGuiApplication::mouseButtons() & Qt::RightButton);
}

std::string CProgramOperation::GetProfile()
{
    return m_parts.application.GetMcuMode();
}

void CProgramOperation::SetProfile(const std::string& profile)
{
    m_parts.application.SetMcuMode(profile);
}

void CProgramOperation::SetSettingsFolder(const std::string& folder)
{
    m_parts.application.SetSerializePath(folder);
}

void CProgramOperation::CloseSensors()
{
    m_parts.application.CloseSensors();
}

void CProgramOperation::PowerOff()
{
    m_parts.application.PowerOffComputer();
}

void CProgramOperation::FactoryDefaults()
{
    // The environment; navigation, purse seine, heave and trawl, each as its
    // declaration says and only if it exists; the history printing; the
    // outputs there are.
    m_parts.environment.SetDefaults();
    // Only sensors the application has are reset, in the order kFactoryDefaultsOrder gives.
    for (SensorId id : kFactoryDefaultsOrder)
        if (CSensorObject* sensor = m_parts.application.SensorObject(id))
            sensor->RestoreFactoryDefaults();
    m_parts.printing.Printing().ResetSettings();
    m_parts.outputs.RestoreDefaults();
}

void CProgramOperation::HistorySaving(bool on)
{
    m_parts.printing.HistorySaving(on);
}

bool CProgramOperation::HasPingerMode()
{
    // The pinger counts as present unless its link reports itself absent.
    return !m_parts.pingerMode.IsAbsent();
}

bool CProgramOperation::SynchronisePinger()
{
    return m_parts.pingerMode->Synchronise();
}

void CProgramOperation::SetPingerActive(bool active)
{
    m_parts.pingerMode->SetActive(active);
}

void CProgramOperation::NameExternalDepthSource(int source, const std::string& shortId)
{
    m_parts.externalDepth.SetSourceName(source, shortId);
}

void CProgramOperation::ResetGeographicHistory()
{
    m_parts.geographicHistory->Reset();
}

// ---------------------------------------------------------------------------
// "Operation..."

bool CProgramOperation::RunOperationDialog(SOperationDialogValues& values)
{
    COperationDialog dialog(values, *this, MainFrameOf(m_parts.application));
    // A cancelled dialog leaves values as they were; they are replaced only on accept.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}

std::vector<std::string> CProgramOperation::InstalledChannelNames()
{
    std::vector<std::string> names;
    // Channel names of all readable installed transceivers, flattened in installation order.
    for (const InstalledTransceiver& transceiver : GetInstalledTransceivers())
        names.insert(names.end(), transceiver.channels.begin(), transceiver.channels.end());
    return names;
}

bool CProgramOperation::GetEnvironmentUpdateFlag()
{
    // Converts between the environment's BOOL flag and bool.
    return m_parts.environment.GetUpdateFlag() != FALSE;
}

void CProgramOperation::SetEnvironmentUpdateFlag(bool on)
{
    m_parts.environment.SetUpdateFlag(on ? TRUE : FALSE);
}

void CProgramOperation::SounderChanged()
{
    // The vessel log's timer ticks only while live: a replay moves the log
    // by its pings.
    if (CLX750* lx750 = m_parts.application.Sensor<CLX750>(app::SensorId::LX750))
        lx750->UpdateVesselLogTimer();
}

bool CProgramOperation::ChooseReplayFiles(QWidget* parent, int& loop, int& saveData, int& changeInstallation,
                                          int& changeSvp, std::vector<std::string>& files)
{
    return zv::recording::CReplayFileDialog::Run(parent, loop, saveData, changeInstallation, changeSvp, files);
}

bool CProgramOperation::IsRecording()
{
    const zv::recording::CStore* recorder = m_parts.recorder.Current();
    // Recording means a current store exists and its mode is non-zero.
    return recorder && recorder->GetMode() != 0;
}

std::string CProgramOperation::GetHistoryPath()
{
    return m_parts.application.GetHistoryPath();
}

void CProgramOperation::SetHistoryPath(const std::string& path)
{
    m_parts.application.SetHistoryPath(path);
}

void CProgramOperation::RememberRate(int rate)
{
    // Kept in the application's storedPingMode, which RememberedRate reads back with load().
    m_parts.application.storedPingMode = rate;
}

int CProgramOperation::RememberedRate()
{
    return m_parts.application.storedPingMode.load();
}

}  // namespace app
