#include "program/Program.h"

#include "app/DdeCommand.h"
#include "app/SounderModel.h"
#include "app/StandardESLayout.h"
#include "app/Workload.h"
#include "app/ui/HelpKeyFilter.h"
#include "app/ui/HelpViewer.h"
#include "app/ui/MainFrame.h"
#include "app/ui/QtMessageBox.h"
#include "app/ui/SingleInstance.h"
#include "base/AppIds.h"
#include "base/DiagRecord.h"
#include "base/RegistrySupport.h"
#include "base/Status.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "program/SensorDeclarations.h"
#include "program/SensorInputs.h"
#include "program/SerialComponent.h"
#include "recording/Store.h"
#include "transceivers/Transceiver.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>

#include <filesystem>

namespace app {

namespace {

// A printed page is as large as the screen.
QSize PrinterScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

}  // namespace

CProgram::CDialogServices::CDialogServices()
{
    InstallQtMessageBoxPresenter();
}

CProgram::CDialogServices::~CDialogServices()
{
    SetMessageBoxPresenter({});
}

bool CProgram::HandOverToRunning(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2 || arguments[1].empty() || arguments[1] == "/dde")
        return false;
    std::error_code ec;
    const auto file = std::filesystem::absolute(arguments[1], ec);
    const QString socketName = CSingleInstance::SocketName(ExecutableModelName(arguments[0]));
    return !ec && CSingleInstance::SendToRunning(socketName, MakeDdeOpenCommand(file.string()));
}

CProgram::CProgram(Options options)
    : m_options(std::move(options)),
      m_geographic(std::make_shared<CGeographicInfo>(m_objectInformationLink)),
      m_paperPrinter(m_options.paperPrinter ? m_options.paperPrinter : std::make_shared<CDefaultPaperPrinter>()),
      m_printerDevices(*m_paperPrinter, m_printingDialogsLink),
      m_channelLinks(m_application, m_environment, m_externalDepth, m_recorder, m_outputs, m_links, m_pingerModeLink,
                     m_detectionDialogs, m_colorScaleDialogs),
      m_decoderHost(m_application, m_operation, m_navigationLink, m_recorder, m_geographicHistoryLink, m_externalDepth,
                    m_printing, m_outputs),
      m_decoder(&m_decoderHost),
      m_display(m_application, m_environment, m_externalDepth, m_geographicHistoryLink, m_channelLinks,
                m_pingerModeLink, m_netSensorsLink),
      m_paperView(m_printerDoc, false, PrinterScreen(), m_paperPrinter.get()),
      m_historyView(m_printerDoc, true, PrinterScreen()),
      m_applicationHost(m_links, m_bootServer, m_environment, m_printing, m_printerDoc, m_recorder, m_outputs,
                        m_navigationLink, m_decoder, m_close),
      m_sounderHost({.application = m_application,
                     .installation = m_installation,
                     .channelLinks = m_channelLinks,
                     .recorder = m_recorder,
                     .depthTelegramSources = m_depthTelegramSources,
                     .storeEvents = m_storeEvents,
                     .environment = m_environment,
                     .outputs = m_outputs,
                     .decoder = m_decoder,
                     .transceiverDialogs = m_transceiverDialogs,
                     .operation = m_operation,
                     .hbxHost = m_hbxHost,
                     .geographicHistory = m_geographicHistoryLink,
                     .pingerMode = m_pingerModeLink,
                     .navigation = m_navigationLink,
                     .waterTemperature = m_waterTemperatureLink,
                     .annotation = m_annotationLink,
                     .recorderApplication = m_recorderApplicationLink,
                     .replay = {.conditions = m_replayConditionsLink,
                                .environment = m_replayEnvironmentLink,
                                .records = m_replayRecordsLink,
                                .bar = m_replayBarLink,
                                .printing = m_replayPrintingLink,
                                .dialogs = m_replayDialogsLink},
                     .links = m_links,
                     .unitTimings = m_options.unitTimings,
                     .unitSoftwareFolder = m_options.unitSoftwareFolder,
                     .hbx = m_options.hbx,
                     .storeDialog = m_options.storeDialog,
                     .echogramDialog = m_options.echogramDialog}),
      m_operationLink({.application = m_application,
                       .operation = m_operation,
                       .installation = m_installation,
                       .bootServer = m_bootServer,
                       .sounderHost = m_sounderHost,
                       .printing = m_printing,
                       .environment = m_environment,
                       .outputs = m_outputs,
                       .externalDepth = m_externalDepth,
                       .recorder = m_recorder,
                       .pingerMode = m_pingerModeLink,
                       .geographicHistory = m_geographicHistoryLink,
                       .layoutFrames = m_layoutFrames,
                       .frameFactory = m_layoutFrameFactoryLink,
                       .layoutChannels = m_layoutChannelsLink,
                       .layoutHistory = m_layoutHistoryLink,
                       .workerStartDelayMs = m_options.workerStartDelayMs,
                       .triggerTimeouts = m_options.triggerTimeouts})
{
    if (m_options.arguments.empty())
        m_options.arguments.emplace_back("Ostrival");
    m_applicationHost.EngineExtras().Set(&m_engineExtras);
    m_application.SetOperation(&m_operationLink);
    m_application.SetHost(&m_applicationHost);
    // The printing document first, then operation control's commands and
    // the running sounder's, before the application's.
    m_application.commandTargets.insert(m_application.commandTargets.begin(), &m_commands);
    m_application.commandTargets.insert(m_application.commandTargets.begin(), &m_printerDoc);
    m_printerDoc.SetDevices(&m_printerDevices);
    FillSensorTable();
}

CProgram::~CProgram()
{
    // A program that ends without stop and exit (a test, the desktop session
    // ending) still has its sounder and frames: they go first, while what
    // their threads call is here; then the sensor and output objects, whose
    // readers call back into operation control and the application.
    m_operation.Close();
    m_pingerModeLink.Set(nullptr);
    m_application.DestroySensors();
    m_operation.SetHost(nullptr);
    m_objectInformationLink.Set(nullptr);
    m_environmentDepthsLink.Set(nullptr);
    m_environmentDialogLink.Set(nullptr);
    m_channelDepthsLink.Set(nullptr);
    m_replayConditionsLink.Set(nullptr);
    m_replayEnvironmentLink.Set(nullptr);
    m_replayRecordsLink.Set(nullptr);
    m_replayBarLink.Set(nullptr);
    m_replayPrintingLink.Set(nullptr);
    m_replayDialogsLink.Set(nullptr);
    m_annotationLink.Set(nullptr);
    m_recorderApplicationLink.Set(nullptr);
    // The frame goes with the application, after the running sounder's
    // values and without ending the loop.
    m_frameSounderValuesLink.Set(nullptr);
    m_frameCloseLink.Set(nullptr);
    // What asks the application is not asked once it has gone.
    m_printingShellLink.Set(nullptr);
    m_printingDialogsLink.Set(nullptr);
    m_messagePaneLink.Set(nullptr);
}

void CProgram::FillSensorTable()
{
    // Each row's object is made by its declaration (SensorDeclarations.cpp)
    // from what the program hands it here. A row runs once the whole
    // program is there, operation control included.
    const auto inputs = std::make_shared<const SSensorInputs>(SSensorInputs{
        .release = m_sensorRelease,
        .sensorHost = m_sensorHost,
        .depthTelegrams = m_depthTelegramSources,
        .environment = m_environment,
        .profileStore = m_profileStore,
        .geographic = m_geographic,
        .hardwareStatus = m_hardwareStatus,
        .detectionDialogs = m_detectionDialogs,
        .remoteControlHost = m_remoteControlHost,
        .replaying = m_replayingLink,
        .navigationSettings = m_navigationSettingsLink,
        .networkTelegrams = m_networkTelegramsLink,
        .receivedProfiles = m_receivedProfilesLink,
        .geoFile = m_geoFileLink,
        .lobeQueries = m_lobeQueriesLink,
        .rawDataConfigurationPeriodMs = m_options.rawDataConfigurationPeriodMs,
        .receivedProfileClock = m_options.receivedProfileClock,
        .channels = m_channelLinks,
        .navigation = m_navigationLink,
        .trawlUnits = m_sounderHost.TransceiverServices().TrawlLink(),
        .motionUnits = m_sounderHost.TransceiverServices().AnalogMotionLink(),
        .waterTemperature = m_waterTemperatureLink,
        .thermistorUnits = m_sounderHost.TransceiverServices().ThermistorLink(),
        .netSensors = m_netSensorsLink,
        .lobeCommands = m_lobeLink,
        .geographicHistory = m_geographicHistoryLink,
        .hardwareStatusSink = m_sounderHost.TransceiverServices().HardwareStatusLink(),
        .rawData = m_sounderHost.RawData(),
        .postProcessingOutput = m_postProcessingOutput,
        .networkOutput = m_networkOutput,
        .remoteDisplay = m_remoteDisplay,
        .serialOutput = m_serialOutput,
        .remoteControl = m_remoteControl,
        .mainWindow = m_mainWindow,
        .operationLink = m_operationLink,
        .operation = m_operation,
    });
    for (SensorObjectRow& row : m_application.sensorTable)
        if (const SensorMaker make = FindSensorMaker(row.id))
            row.create = [inputs, make](CPelmaris& application) { return make(inputs, application.GetSounderType()); };
}

std::vector<std::string> CProgram::AbsentLinks() const
{
    const SounderModel model = m_application.GetSounderType();
    std::vector<std::string> absent = m_links.Absent(model);
    for (const std::string& output : m_outputs.AbsentOutputs())
        absent.push_back("output list: " + output);
    for (const SensorObjectRow& row : m_application.sensorTable)
        if (!row.create && (row.models & ModelBit(model)))
            absent.push_back(std::string("creation table: ") + row.name);
    return absent;
}

bool CProgram::Start()
{
    // Before anything can open a box: a signal or the exit request closes a
    // start-up that waits in one, and a second start hands its file to this
    // one instead of starting another.
    if (m_options.exitOnSignals)
        m_signalExit = std::make_unique<CSignalExit>(m_exitSignalLink);
    if (m_options.singleInstance)
        ListenForOtherStarts();
    // The sensor objects that start-up creates use the serial component.
    SetUpSerialComponent();
    if (!m_application.InitInstance(m_options.arguments))
        return false;
    m_instanceLines.StartUpDone();
    // A BOOTP or TFTP port that could not be bound is told once the status
    // bar is there.
    if (const CBootp* bootp = m_bootServer.Get())
        for (unsigned stringId : bootp->GetStartFailures())
            CStatus::PostStatusMessage(stringId);
    m_helpPagesLink.Set(&m_helpViewer);
    auto helpKeys = std::make_unique<CHelpKeyFilter>(m_contextHelpLink);
    qApp->installEventFilter(helpKeys.get());
    m_helpKeys = std::move(helpKeys);

    // The desktop session asks whether it may end: stop the sounder and
    // agree. When it ends without our own shutdown, the sensors are closed
    // here, on this thread, before anything else goes.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, m_helpKeys.get(),
                     [this](QSessionManager&) { m_operationLink.PostStop(0); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_helpKeys.get(), [this] { m_application.CloseSensors(); });
    return true;
}

void CProgram::SetUpSerialComponent()
{
    const std::string folder = m_options.componentFolder.empty() ? CPaths::ProgramFolder() : m_options.componentFolder;
    std::string error;
    if (CSerialComponent::Register(folder, error) && CSerialComponent::InstallDialogs(folder, error))
        return;
    // Start-up goes on: only the serial sensors and outputs cannot open.
    CDiagRecord(ExecutableModelName(m_options.arguments[0]), "Ostrival", std::string(), "Program", __LINE__)
        .ReportText(0, error);
}

void CProgram::ListenForOtherStarts()
{
    m_instance = std::make_unique<CSingleInstance>(m_instanceLinesLink);
    m_instance->Listen(CSingleInstance::SocketName(ExecutableModelName(m_options.arguments[0])));
}

int CProgram::Run()
{
    return qApp->exec();
}

std::optional<std::string> CProgram::PowerOffAtExit() const
{
    if (!m_application.PowerOffPending())
        return std::nullopt;
    return m_application.PowerOffCommand();
}

CMainFrame* CProgram::Frame() const
{
    return MainFrameOf(m_application);
}

CStandardESLayout* CProgram::Layout() const
{
    return m_operationLink.Layout();
}

void CProgram::ParseNmeaTelegram(const std::string& text, std::uint64_t received, SNmeaSource source)
{
    m_decoder.ParseNmeaTelegram(text, received, source);
}

}  // namespace app
