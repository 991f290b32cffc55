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
#include "program/SensorAdapters.h"
#include "program/SerialComponent.h"
#include "recording/Store.h"
#include "transceivers/Transceiver.h"
#include "transceivers/ui/TransceiverInstallDlg.h"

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
      m_geographic(std::make_shared<CGeographicInfo>()),
      m_paperPrinter(m_options.paperPrinter ? m_options.paperPrinter : std::make_shared<CDefaultPaperPrinter>()),
      m_printerDevices(*m_paperPrinter, m_printingDialogs),
      m_profileStore(
          [this] {
              std::string folder;
              m_recorder.With([&](zv::recording::CStore& store) { folder = store.RecordingFolder(); });
              return folder;
          },
          [this] { return m_application.GetSounderType(); }),
      m_channelLinks(m_application, m_environment, m_externalDepth, m_recorder, m_outputs, m_depthTelegramSources,
                     m_links, m_pingerMode, m_detectionDialogs, m_colorScaleDialogs),
      m_decoderHost(*this),
      m_decoder(&m_decoderHost),
      m_display(m_application, m_environment, m_externalDepth, m_geographicHistory, m_channelLinks, m_pingerMode,
                m_netSensors),
      m_paperView(m_printerDoc, false, PrinterScreen(), m_paperPrinter.get()),
      m_historyView(m_printerDoc, true, PrinterScreen()),
      m_applicationHost(*this),
      m_sounderHost(*this),
      m_operationLink(*this)
{
    if (m_options.arguments.empty())
        m_options.arguments.emplace_back("Ostrival");
    m_pingerMode.Set(&m_pinger);
    m_applicationHost.EngineExtras().Set(&m_engineExtras);
    m_application.SetOperation(&m_operationLink);
    m_application.SetHost(&m_applicationHost);
    // The printing document first, then operation control's commands and
    // the running sounder's, before the application's.
    m_application.commandTargets.insert(m_application.commandTargets.begin(), &m_commands);
    m_application.commandTargets.insert(m_application.commandTargets.begin(), &m_printerDoc);
    m_printerDoc.SetDevices(&m_printerDevices);
    m_printingDialogs.Set(&m_mainWindow);
    m_printingShell.Set(&m_application);
    m_messagePane.Set(&m_mainWindow);
    m_frameFactory.Set(&m_mainFrames);
    m_framePalettes.Set(&m_echogramColours);
    m_frameSounderValues.Set(&m_frameValues);
    m_frameWaterTemperature.Set(&m_frameValues);
    m_frameEnvironment.Set(&m_frameValues);
    m_frameTelegrams.Set(&m_telegramRoads);
    m_frameWorkload.Set(&m_application.GetWorkload());
    m_frameClose.Set(&m_close);
    m_statusTextLink.Set(&m_statusTexts);
    m_frameToolWindows.Set(&m_toolWindows);
    m_frameHistoryPrinting.Set(&m_printing.Printing());
    m_contextHelp.Set(&m_application.GetHelp());
    m_instanceLineLink.Set(&m_instanceLines);
    m_exitSignal.Set(&m_close);
    FillSensorTable();
    m_environmentDialog.Set(&m_environmentDialogRunner);
    m_installation.SetInstallationDialog(
        [this](CTransceiverInstallation& installation) { RunInstallationDialog(installation); });

    // The recorder's START and STOP lines go to the outputs.
    m_storeEvents.sendLine = [this](const std::string& line) {
        m_outputs.TakeText({OutputTextKind::RecorderLine, line});
    };
    // The environment's profiles: the applied profile file goes to the
    // outputs and the recorder, "Constant" to the recorder alone.
    m_environment.SetProfileSinks(
        [this](const std::string& text, ULONGLONG time) { m_application.SendToOutputs(text, time); },
        [this](const std::string& text, ULONGLONG time) {
            m_recorder.With([&](zv::recording::CStore& store) { store.WriteSvpToFiles(text, time, 0); });
        });
    m_geographic->sendAnnotation = [this](const std::string& prefix, const std::string& text) {
        m_outputs.TakeText({OutputTextKind::ObjectInformation, text, 0, prefix});
    };
    // The status bar says that a position mark's object information went out.
    m_geographic->postStatus = [](const std::string&) { CStatus::PostStatusMessage(ids::OBJECT_INFORMATION_SENT); };
    // The profile's mean velocity goes down to the deepest channel, and a
    // source of the external-depth table is its channel's last depth; both
    // come from what the channels told their links.
    m_environment.SetChannelDepthSource([this] { return m_channelLinks.GetDeepestChannelDepth(); });
    m_channelDepths.Set(&m_channelLinks);
}

CProgram::~CProgram()
{
    // A program that ends without stop and exit (a test, the desktop session
    // ending) still has its sounder and frames: they go first, while what
    // their threads call is here; then the sensor and output objects, whose
    // readers call back into operation control and the application.
    m_operation.Close();
    m_pingerMode.Set(nullptr);
    m_application.DestroySensors();
    m_operation.SetHost(nullptr);
    m_geographic->sendAnnotation = nullptr;
    m_geographic->postStatus = nullptr;
    m_environment.SetChannelDepthSource({});
    m_environmentDialog.Set(nullptr);
    m_channelDepths.Set(nullptr);
    // The frame goes with the application, after the running sounder's
    // values and without ending the loop.
    m_frameSounderValues.Set(nullptr);
    m_frameClose.Set(nullptr);
    // What asks the application is not asked once it has gone.
    m_printingShell.Set(nullptr);
    m_printingDialogs.Set(nullptr);
    m_messagePane.Set(nullptr);
}

void CProgram::FillSensorTable()
{
    for (SensorObjectRow& row : m_application.sensorTable) {
        switch (row.id) {
        case SensorId::Navigation:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CNavigationObject>(
                    *this, m_sensorRelease.MakeShared<CNavigation>(m_sensorHost, m_depthTelegramSources));
            };
            break;
        case SensorId::Trawl:
            row.create = [this](CPelmaris& application) {
                return std::make_unique<CTrawlObject>(
                    *this, m_sensorRelease.MakeShared<CTrawl>(application.GetSounderType(), m_depthTelegramSources));
            };
            break;
        case SensorId::PurseSeine:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CPurseSeineObject>(
                    *this, m_sensorRelease.MakeShared<CPurseSeine>(m_depthTelegramSources));
            };
            break;
        case SensorId::Heave:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CHeaveObject>(
                    *this, m_sensorRelease.MakeShared<CHeave>(m_sensorHost, m_depthTelegramSources));
            };
            break;
        case SensorId::Heading:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CHeadingObject>(*this, m_sensorRelease.MakeShared<CGyroCompass>(m_sensorHost));
            };
            break;
        case SensorId::NmeaDepth:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CNmeaDepthObject>(*this, m_sensorRelease.MakeShared<CNmeaDepth>(m_sensorHost));
            };
            break;
        case SensorId::GeographicInfo:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CGeographicInfoObject>(m_geographic, m_geographicHistory);
            };
            break;
        case SensorId::HardwareStatus:
            row.create = [this](CPelmaris&) { return m_hardwareStatus.MakeObject(); };
            break;
        case SensorId::Fish:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CFishObject>(
                    std::make_shared<CFish>(CRegistrySupport::UserRootKey(), &m_detectionDialogs));
            };
            break;
        case SensorId::LX750:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CPostProcessingObject>(
                    *this, m_postProcessingOutput,
                    std::make_shared<CLX750>(CRegistrySupport::UserRootKey(), m_channelLinks,
                                             [this] { return m_application.IsReplaying(); }));
            };
            break;
        case SensorId::RawDataOutput:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CRawDataOutputObject>(
                    *this, std::make_shared<CQYTriton>(CRegistrySupport::UserRootKey(), m_sounderHost.RawData(),
                                                       m_options.rawDataConfigurationPeriodMs));
            };
            break;
        case SensorId::NetworkOutput:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CNetworkOutputObject>(
                    *this, m_networkOutput, std::make_shared<CQYNet>(CRegistrySupport::UserRootKey()));
            };
            break;
        case SensorId::SerialOutput:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CSerialOutputObject>(
                    *this, m_serialOutput,
                    m_sensorRelease.MakeShared<CQYSerial>(
                        m_sensorHost, m_depthTelegramSources, [this](const CSvpProfile& profile) {
                            return m_profileStore.StoreAndAnnounce(profile, m_environment);
                        }));
            };
            break;
        case SensorId::RemoteDisplay:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CRemoteDisplayObject>(
                    *this, m_remoteDisplay,
                    std::make_shared<CRDDialog>([this] { return m_application.IsReplaying(); }));
            };
            break;
        case SensorId::Lobe:
            row.create = [this](CPelmaris&) {
                CLobe::Links links;
                links.fileVersion = [this] { return m_application.GetFileVersionText(); };
                links.channelItems = [this](int channel) { return CLobeObject::ChannelItems(*this, channel); };
                return std::make_unique<CLobeObject>(*this, std::make_shared<CLobe>(std::move(links)));
            };
            break;
        case SensorId::RemoteControl:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CRemoteControlObject>(m_remoteControl,
                                                              std::make_shared<CRemoteControl>(m_remoteControlHost));
            };
            break;
        case SensorId::Temperature:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CTemperatureObject>(
                    *this, m_sensorRelease.MakeShared<CTemperature>(m_environment, m_sensorHost));
            };
            break;
        case SensorId::SvpProbe:
            row.create = [this](CPelmaris&) {
                return std::make_unique<CSvpProbeObject>(
                    *this, m_sensorRelease.MakeShared<CSvpProbe>(m_environment, m_profileStore, m_sensorHost));
            };
            break;
        default:
            break;  // not built yet: absent for the run
        }
    }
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
    // The sensor objects that start-up creates use the serial component.
    SetUpSerialComponent();
    if (!m_application.InitInstance(m_options.arguments))
        return false;
    // A BOOTP or TFTP port that could not be bound is told once the status
    // bar is there.
    if (m_bootp)
        for (unsigned stringId : m_bootp->GetStartFailures())
            CStatus::PostStatusMessage(stringId);
    m_helpPages.Set(&m_helpViewer);
    auto helpKeys = std::make_unique<CHelpKeyFilter>(m_contextHelp);
    qApp->installEventFilter(helpKeys.get());
    m_helpKeys = std::move(helpKeys);
    if (m_options.exitOnSignals)
        m_signalExit = std::make_unique<CSignalExit>(m_exitSignal);
    // Last: a second start that finds this one finds it whole.
    if (m_options.singleInstance)
        ListenForOtherStarts();

    // The desktop session asks whether it may end: stop the sounder and
    // agree. When it ends without our own shutdown, the sensors are closed
    // here, on this thread, before anything else goes.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, m_helpKeys.get(),
                     [this](QSessionManager&) { m_operationLink.PostStop(0); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_helpKeys.get(), [this] { m_application.CloseSensors(); });
    return true;
}

void CProgram::StartBootServer()
{
    if (m_application.GetSounderType() != SounderModel::QYNVU || m_bootp)
        return;
    CBootp::Settings settings;
    settings.tableFolder = m_application.GetWritableTrListPath();
    settings.bootFolder = m_application.GetTrListPath();
    // Below the data root, apart from the transceiver list folder and the
    // program's folder, where firmware and boot files are looked for.
    settings.receiveFolder = m_application.GetDataFolder() + "TftpReceived/";
    settings.network = m_options.bootp;
    m_bootp = std::make_unique<CBootp>(std::move(settings));
    m_installation.SetBootAddressSetter([this](const std::string& hardwareAddress, const std::string& ip) {
        return m_bootp->SetAddress(hardwareAddress, ip);
    });
}

void CProgram::UpdateBootUnits()
{
    if (!m_bootp)
        return;
    std::vector<std::uint32_t> addresses;
    for (int i = 0; i < m_installation.GetTransceiverCount(); ++i)
        if (const auto info = m_installation.GetTransceiverInfo(i); info && info->unitAddress != 0)
            addresses.push_back(info->unitAddress);
    m_bootp->SetInstalledUnits(std::move(addresses));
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
    m_instance = std::make_unique<CSingleInstance>(m_instanceLineLink);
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

void CProgram::RunInstallationDialog(CTransceiverInstallation& installation)
{
    // Never on a program that is closing or has no main window to own it.
    if (m_close.IsClosing() || !Frame())
        return;
    // Candidates that answered are drawn in a colour of the palette the
    // main frame shows.
    auto paletteColour = [this](int index) {
        COLORREF colour = 0;
        if (CMainFrame* frame = Frame())
            m_palettes.GetEntryColour(frame->GetCurrentPalette(), PALETTEINDEX(static_cast<unsigned>(index)), &colour);
        return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    };
    CTransceiverInstallDlg dialog(installation, paletteColour, Frame());
    dialog.exec();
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
