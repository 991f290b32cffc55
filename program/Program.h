// The running program, assembled in one place: it owns every long-lived
// object in the order they are built and connects them, so that a reader
// sees here which object feeds which. `main` only runs it; tests build the
// same program offscreen.
//
// Construction order, which is the wiring diagram: the list of the program's
// links and the links its objects share first; the message dispatcher, the
// dialogs and the palettes; the application, operation control, which owns
// the echo sounder, and the recorder's link; then each object in the order
// the others need it, every one handed at construction what it uses, always
// an object declared before it (the objects themselves, or the links to
// objects in a role, each link beside the object that provides the role; a
// test holds the order to this). A link is named after its role with the
// suffix Link, its provider after what it is. A link is set where its
// provider is made: handed the provider when the provider comes first, else
// by a CLinkSetting right after the provider, which sets the link back to its
// named null before the provider goes. Last comes the host of the remote
// control. Members go in reverse: the sounder stops before the frame and the
// sensors it feeds, and those before the services they call; the
// application's frame, help and settings root go where the application's end
// stands, after what the frame reaches.
#pragma once

#include "app/Pelmaris.h"
#include "app/Workload.h"
#include "app/ui/EchogramColours.h"
#include "app/ui/HelpViewer.h"
#include "app/ui/QtDispatcherAdapter.h"
#include "display/HistoryPrinting.h"
#include "display/PaletteControl.h"
#include "display/PrinterDoc.h"
#include "display/ui/ChannelFrameFactory.h"
#include "display/ui/ColorScaleDialogs.h"
#include "display/ui/PaperPrinter.h"
#include "display/ui/PrinterDevices.h"
#include "display/ui/PrinterView.h"
#include "engine/ui/DetectionDialogs.h"
#include "outputs/OutputList.h"
#include "outputs/OutputSlot.h"
#include "outputs/QYTriton.h"
#include "platform/OwnerThreadRelease.h"
#include "program/AbsentRoles.h"
#include "program/BootServer.h"
#include "program/DecoderHost.h"
#include "program/HardwareStatusLink.h"
#include "program/HbxHost.h"
#include "program/Link.h"
#include "program/LinkList.h"
#include "program/PrintingLink.h"
#include "program/ProgramAnnotationHost.h"
#include "program/ProgramApplicationHost.h"
#include "program/ProgramChannelFrames.h"
#include "program/ProgramChannelLinks.h"
#include "program/ProgramClosing.h"
#include "program/ProgramCommands.h"
#include "program/ProgramDepthTelegramSources.h"
#include "program/ProgramDisplay.h"
#include "program/ProgramEngineExtras.h"
#include "program/ProgramEnvironmentDialog.h"
#include "program/ProgramFrameValues.h"
#include "program/ProgramInstallationDialog.h"
#include "program/ProgramInstallationHost.h"
#include "program/ProgramInstanceLines.h"
#include "program/ProgramLobeQueries.h"
#include "program/ProgramMainFrames.h"
#include "program/ProgramMainWindow.h"
#include "program/ProgramObjectInformation.h"
#include "program/ProgramOperation.h"
#include "program/ProgramPingerHost.h"
#include "program/ProgramPrintingShell.h"
#include "program/ProgramProfileFolders.h"
#include "program/ProgramProfileImport.h"
#include "program/ProgramProfileTexts.h"
#include "program/ProgramReplayHost.h"
#include "program/ProgramSensorHost.h"
#include "program/ProgramStatusTexts.h"
#include "program/ProgramStoreApplication.h"
#include "program/ProgramStoreEvents.h"
#include "program/ProgramTelegramRoads.h"
#include "program/ProgramToolWindows.h"
#include "program/RecorderLink.h"
#include "program/RemoteControlHost.h"
#include "program/SignalExit.h"
#include "program/SounderHost.h"
#include "recording/ReplayEnvironmentHost.h"
#include "sensors/Environment.h"
#include "sensors/ExternalDepth.h"
#include "sensors/GeographicInfo.h"
#include "sensors/NmeaDecoder.h"
#include "sensors/SvpProfileStore.h"
#include "sounder/OperationControl.h"
#include "transceivers/Bootp.h"
#include "transceivers/TransceiverInstallation.h"
#include "transceivers/UnitTimings.h"
#include "transceivers/ui/TransceiverDialogs.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace zv::recording {
struct SStoreDialogValues;
struct SStoreEchogramValues;
}  // namespace zv::recording

namespace app {

class CMainFrame;
class CSingleInstance;
class CStandardESLayout;

class CProgram
{
public:
    struct Options
    {
        // argv as the program got it; argv[0] names the model.
        std::vector<std::string> arguments;
        // Listen for a second start's hand-over and the exit message (off in
        // tests, which run several programs in one process).
        bool singleInstance = true;
        // SIGTERM, SIGHUP and SIGINT close the program as Exit does (off in
        // tests that run the program inside their own process).
        bool exitOnSignals = true;
        // The waits of the network units' drivers.
        UnitTimings unitTimings;
        // The sounder's workers wait this long before the first ping.
        int workerStartDelayMs = 1000;
        // How long the sounder waits for each trigger, by the trigger in
        // force.
        CEchoSounder::TriggerTimeouts triggerTimeouts{};
        // The recorder's settings dialog ("Store..."): edits the values,
        // true on OK. Empty: the real dialog.
        std::function<bool(zv::recording::SStoreDialogValues&)> storeDialog;
        // "Echogram Storage Parameters": as storeDialog.
        std::function<bool(zv::recording::SStoreEchogramValues&)> echogramDialog;
        // "Pinger Mode": edits the values, true on OK. Empty: the real dialog.
        std::function<bool(SPingerDialogValues&)> pingerDialog;
        // Folder of the serial component and the serial library's dialogs;
        // empty: beside the program.
        std::string componentFolder;
        // Folder of the network units' software files (firmware, filters);
        // empty: HxuSwPath, the program's folder.
        std::string unitSoftwareFolder;
        // The raw-data output's period of configuration datagrams.
        unsigned rawDataConfigurationPeriodMs = CQYTriton::kConfigPeriodMs;
        // The clock by which the network input bounds the profiles it
        // receives and ends a burst of drops (tests drive their own).
        std::function<std::chrono::steady_clock::time_point()> receivedProfileClock = std::chrono::steady_clock::now;
        // The survey control exchange's ports, announcement destination and
        // cycle.
        CHBX::Options hbx;
        // QYNVU's BOOTP server: its ports and where its replies go.
        CBootp::Network bootp;
        // Where paper pages go; none: the system's default printer.
        std::shared_ptr<IPaperPrinter> paperPrinter;
        // Opens a help page outside the program; false when it could not,
        // and the page shows in the program's own help window. Empty: the
        // desktop's browser.
        CHelpViewer::ExternalOpener openHelpExternally;
    };

    explicit CProgram(Options options);
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    // A second start with a recorded file hands it to the program already
    // running under the same name; true when it took it.
    static bool HandOverToRunning(const std::vector<std::string>& arguments);

    // Start-up; false: the program ends at once (see CPelmaris::InitInstance).
    bool Start();
    // Start-up ended because a signal or the exit request closed the program
    // while one of its boxes was open: the program ends as asked, exit code 0.
    bool ClosedWhileStarting() const { return m_close.IsClosing(); }
    // The message loop until the main frame has closed; the exit code.
    int Run();
    // The power-off command to run once the program is gone and everything
    // is saved; empty when no power-off was asked for.
    std::optional<std::string> PowerOffAtExit() const;

    // What the tests reach: the program's links and objects as it wires
    // them. Nothing of the program calls these; its objects are handed
    // what they use as they are made, below.
    //
    // The links the program has no object for, for the running model: each
    // link holding its named null, each output list entry the program has no
    // output for, and each row of the creation table the model creates but
    // the program cannot make yet.
    std::vector<std::string> AbsentLinks() const;
    CLinkList& Links() { return m_links; }
    TSharedLink<INavigationSteps, CAbsentNavigationSteps>& Navigation() { return m_navigationLink; }
    TSharedLink<IWaterTemperature, CAbsentWaterTemperature>& WaterTemperature() { return m_waterTemperatureLink; }
    // Where tests put their own help viewer and environment dialog, and
    // what the main frame's palettes are.
    TLink<IHelpPageViewer, CNoHelpPageViewer>& HelpPages() { return m_helpPagesLink; }
    TLink<IEnvironmentDialogRunner, CNoEnvironmentDialogRunner>& EnvironmentDialog() { return m_environmentDialogLink; }
    TLink<IFramePalettes, CNoFramePalettes>& FramePalettes() { return m_framePalettesLink; }
    CPelmaris& Application() { return m_application; }
    COperationControl& Operation() { return m_operation; }
    CMainFrame* Frame() const;
    // The screen layout of the running sounder; null while none is shown.
    CStandardESLayout* Layout() const;
    CEnvironment& Environment() { return m_environment; }
    CExternalDepth& ExternalDepth() { return m_externalDepth; }
    CGeographicInfo& GeographicInfo() { return *m_geographic; }
    CTransceiverInstallation& Installation() { return m_installation; }
    // QYNVU's BOOTP server; null for the other models.
    CBootp* BootServer() const { return m_bootServer.Get(); }
    CNmeaDecoder& Decoder() { return m_decoder; }
    CDecoderHost& DecoderHost() { return m_decoderHost; }
    // A telegram of the given road (serial 1,0,1; network 2,1,2; replay 3,3,3).
    void ParseNmeaTelegram(const std::string& text, std::uint64_t received, SNmeaSource source);
    CRecorderLink& Recorder() { return m_recorder; }
    CProgramChannelLinks& ChannelLinks() { return m_channelLinks; }
    const IDepthTelegramSources& DepthTelegramSources() const { return m_depthTelegramSources; }
    zv::recording::CStoreStatusEvents& StoreEvents() { return m_storeEvents; }
    CPrintingLink& Printing() { return m_printing; }
    CPrinterDoc& PrinterDoc() { return m_printerDoc; }
    CPrinterView& HistoryView() { return m_historyView; }
    CPaletteControl& Palettes() { return m_palettes; }
    CSounderHost& SounderHost() { return m_sounderHost; }
    CHbxHost& HbxHost() { return m_hbxHost; }
    CRemoteControlHost& RemoteControlHost() { return m_remoteControlHost; }
    CProgramToolWindows& ToolWindows() { return m_toolWindows; }
    CPingerMode& Pinger() { return m_pinger; }
    CProgramDisplay& Display() { return m_display; }

private:
    void SetUpSerialComponent();
    void FillSensorTable();
    void ListenForOtherStarts();

    // The message boxes, a service of the process by nature, installed for
    // the program's life.
    struct CDialogServices
    {
        CDialogServices();
        ~CDialogServices();
    };
    // The application's end (its timer, sensors, main frame, help and
    // settings root), at the place in the order where its frame must go.
    struct CApplicationEnd
    {
        CPelmaris& application;
        ~CApplicationEnd() { application.EndInstance(); }
    };

    Options m_options;
    // Before every link, which registers with it.
    CLinkList m_links;
    // The links the program's objects share: pinger mode (the channels,
    // operation control and the sounder), navigation (the telegram decoder
    // and the application), the water temperature sensor (replay and the
    // status bar) and the lobe interface (the main frame).
    TLink<IPingerLink, CNoPingerLink> m_pingerModeLink{m_links, "program: pinger mode"};
    TSharedLink<INavigationSteps, CAbsentNavigationSteps> m_navigationLink{m_links,
                                                                           "program: navigation's clock and speed"};
    TSharedLink<IWaterTemperature, CAbsentWaterTemperature> m_waterTemperatureLink{m_links,
                                                                                   "program: water temperature sensor"};
    TLink<ILobeCommands, CAbsentLobeCommands> m_lobeLink{m_links, "program: lobe interface", kLobeModels};
    // The purse seine's net sensors, which the echograms mark.
    TLink<INetSensors, CAbsentNetSensors> m_netSensorsLink{m_links, "program: purse seine's net sensors"};
    CQtDispatcherAdapter m_dispatcher;
    CDialogServices m_dialogServices;
    // The settings dialogs behind the channels' detection parts and the
    // fish size object, and the channels' colour scale dialogs, which
    // outlive none of it.
    engineui::CDetectionDialogs m_detectionDialogs;
    displayui::CColorScaleDialogs m_colorScaleDialogs;
    // The settings dialogs behind the units' channels.
    transceiversui::CTransceiverDialogs m_transceiverDialogs;
    // Outlives the main frame, whose palette broadcasts point into it.
    CPaletteControl m_palettes;
    CEchogramColours m_echogramColours{m_palettes};
    // The help's own window, which the close path closes; the help reaches
    // it from start-up on.
    CHelpViewer m_helpViewer{m_options.openHelpExternally};
    TLink<IHelpPageViewer, CNoHelpPageViewer> m_helpPagesLink{m_links, "help: page viewer"};
    // The application: the model, its paths and settings root, the main
    // frame (made by the factory the link is set to once the frames' parts
    // are there) and the sensor and output objects.
    TLink<IMainFrameFactory, CNoMainFrameFactory> m_mainFrameFactoryLink{m_links, "application: main frame factory"};
    CPelmaris m_application{m_mainFrameFactoryLink, m_helpPagesLink};
    // Operation control, which owns the echo sounder, and the running
    // sounder's recorder as the program reaches it.
    COperationControl m_operation;
    CRecorderLink m_recorder;
    // The close path of the main frame and the exit signals.
    CProgramClosing m_close{m_application.MainWindow(), m_helpViewer, m_transceiverDialogs};
    // The channel status dialog and the replay bar; replays post to it from
    // their trigger threads.
    CProgramToolWindows m_toolWindows{m_application.MainWindow(), m_application.Replay(), m_operation, m_recorder};

    // The outputs, in the order they take a ping; an output object attaches
    // to its slot while it exists, and those not built yet are named nulls.
    COutputSlot m_postProcessingOutput{"post-processing output"};
    COutputSlot m_networkOutput{"network output"};
    COutputSlot m_remoteDisplay{"remote display"};
    COutputSlot m_serialOutput{"serial output"};
    COutputSlot m_remoteControl{"remote control"};
    COutputList m_outputs{&m_postProcessingOutput, &m_networkOutput, &m_remoteDisplay, &m_serialOutput,
                          &m_remoteControl};

    // The channels' depths, the deepest of which the profile's mean velocity
    // reaches down to.
    TLink<IChannelDepths, CNoChannelDepths> m_environmentDepthsLink{m_links, "environment: channels' depths"};
    // Called into from any thread. Its profile texts: the applied profile
    // file to the outputs and the recorder, "Constant" to the recorder alone.
    CProgramProfileTexts m_profileTexts{m_application, m_recorder};
    TLink<IProfileTexts, CNoProfileTexts> m_profileTextsLink{
        m_links, "environment: profile texts to outputs and recorder", m_profileTexts};
    // The environment dialog, which shows the environment's values.
    TLink<IEnvironmentDialogRunner, CNoEnvironmentDialogRunner> m_environmentDialogLink{m_links, "environment: dialog"};
    CEnvironment m_environment{m_environmentDepthsLink, m_profileTextsLink, m_environmentDialogLink};
    CProgramEnvironmentDialog m_environmentDialog{m_application.Identity(), m_application.MainWindow(), m_environment,
                                                  m_waterTemperatureLink};
    CLinkSetting m_environmentDialogSetting{m_environmentDialogLink, m_environmentDialog};
    // The channels' depths, which the external-depth table's sources read.
    TLink<IChannelDepths, CNoChannelDepths> m_channelDepthsLink{m_links, "external depth: channels' depths"};
    CExternalDepth m_externalDepth{m_channelDepthsLink};
    // Pinger mode, which the channels, operation control, the sounder, the
    // units and the displays reach through m_pingerModeLink.
    CProgramPingerHost m_pingerHost{m_application.Paths(), m_application.Replay(), m_application.MainWindow(),
                                    m_options.pingerDialog};
    CPingerMode m_pinger{m_pingerHost};
    CLinkSetting m_pingerModeSetting{m_pingerModeLink, m_pinger};
    // What the geographic history formats of a ping goes to the outputs,
    // and the status bar says so.
    CProgramObjectInformation m_objectInformation{m_outputs};
    TLink<IObjectInformation, CNoObjectInformation> m_objectInformationLink{
        m_links, "geographic history: object information", m_objectInformation};
    // Shared with the application's row, so that a telegram decoded while
    // the sensors close never reaches a deleted history. Its users reach it
    // through m_geographicHistoryLink, which holds it while the row's object is
    // there: from start-up until the sensors close.
    std::shared_ptr<CGeographicInfo> m_geographic;
    TLink<IGeographicHistory, CNoGeographicHistory> m_geographicHistoryLink{m_links, "program: geographic history"};
    // What the installation reaches of the program: its profile, sounder
    // and bell (the host, made with the sounder host below), its dialog, and
    // QYNVU's BOOTP server's table.
    CProgramInstallationDialog m_installationDialog{m_application.MainWindow(), m_palettes, m_close};
    TLink<IInstallationHost, CNoInstallationHost> m_installationHostLink{
        m_links, "transceiver installation: program's profile, sounder and bell"};
    TLink<IInstallationDialog, CNoInstallationDialog> m_installationDialogLink{
        m_links, "transceiver installation: installation dialog", m_installationDialog};
    TLink<IBootAddressTable, CNoBootAddressTable> m_bootAddressesLink{
        m_links, "transceiver installation: BOOTP server's table", ModelBit(SounderModel::QYNVU)};
    CTransceiverInstallation m_installation{m_installationHostLink, m_installationDialogLink, m_bootAddressesLink};
    // Goes before the installation, which hands it addresses through the
    // table's link, and takes the link back as it goes; starts once the
    // application has read the paths.
    CBootServer m_bootServer{m_application.Identity(), m_application.Paths(), m_installation, m_options.bootp,
                             m_bootAddressesLink};
    // The history printing: the printing document and the printer it
    // prints on; its two views come once the display's context is there.
    std::shared_ptr<IPaperPrinter> m_paperPrinter;
    // The main frame as it is, for the printing's dialogs and messages.
    CProgramMainWindow m_mainWindow{m_application.Identity(), m_application.MainWindow(), m_palettes};
    TLink<IPrintingDialogsOwner, CNoPrintingDialogsOwner> m_printingDialogsLink{
        m_links, "printing dialogs: main window", m_mainWindow};
    CPrinterDevices m_printerDevices;
    CProgramPrintingShell m_printingShell{m_application};
    TLink<IPrintingShell, CNoPrintingShell> m_printingShellLink{m_links, "printing document: application",
                                                                m_printingShell};
    CPrinterDoc m_printerDoc{{}, m_printingShellLink};
    TLink<IMessagePane, CNoMessagePane> m_messagePaneLink{m_links, "history printing: message pane", m_mainWindow};
    CPrintingLink m_printing{m_printerDoc, m_messagePaneLink};
    // The recorder's START and STOP lines go to the outputs.
    TLink<IRecorderLines, CNoRecorderLines> m_recorderLinesLink{m_links, "recorder: outputs' START and STOP lines",
                                                                m_outputs};
    CProgramStoreEvents m_storeEvents{m_recorderLinesLink, m_printing, m_environment};
    // Where every newly delivered profile is written before it is offered:
    // the running recorder's folder, else the model's.
    CProgramProfileFolders m_profileFolders{m_recorder, m_application.Identity()};
    TLink<ISvpProfileFolders, CNoSvpProfileFolders> m_profileFoldersLink{
        m_links, "profile store: recorder's folder and model", m_profileFolders};
    CSvpProfileStore m_profileStore{m_profileFoldersLink};
    CProgramDepthTelegramSources m_depthTelegramSources{m_environment, m_application.Replay(), m_links};
    CProgramChannelLinks m_channelLinks;
    // The profile's mean velocity goes down to the deepest channel, and a
    // source of the external-depth table is its channel's last depth; both
    // come from what the channels told their links.
    CLinkSetting m_environmentDepthsSetting{m_environmentDepthsLink, m_channelLinks};
    CLinkSetting m_channelDepthsSetting{m_channelDepthsLink, m_channelLinks};
    CDecoderHost m_decoderHost;
    CNmeaDecoder m_decoder;
    // What the frames hand their documents and views; outlives every frame.
    CProgramDisplay m_display;
    // The printing's paper and history views, never shown; going, they
    // print and write what their pages hold.
    CPrinterView m_paperView;
    CPrinterView m_historyView;

    CProgramEngineExtras m_engineExtras{m_operation};
    CProgramApplicationHost m_applicationHost;
    // What the main frame's messages and timers reach; the running sounder's
    // values come from operation control.
    CProgramFrameValues m_frameValues{m_operation, m_environment, m_waterTemperatureLink};
    CProgramTelegramRoads m_telegramRoads{m_decoder, m_lobeLink};
    CProgramStatusTexts m_statusTexts{m_printing, m_outputs};
    TLink<IFramePalettes, CNoFramePalettes> m_framePalettesLink{m_links, "main frame: palettes", m_echogramColours};
    TLink<IRunningSounderValues, CNoRunningSounderValues> m_frameSounderValuesLink{
        m_links, "main frame: running sounder's values", m_frameValues};
    TLink<IWaterTemperatureReading, CNoWaterTemperatureReading> m_frameWaterTemperatureLink{
        m_links, "main frame: water temperature", m_frameValues};
    TLink<IEnvironmentChanges, CNoEnvironmentChanges> m_frameEnvironmentLink{
        m_links, "main frame: environment's profile", m_frameValues};
    TLink<ITelegramRoads, CNoTelegramRoads> m_frameTelegramsLink{m_links, "main frame: telegram roads",
                                                                 m_telegramRoads};
    TLink<IWorkloadSampling, CNoWorkloadSampling> m_frameWorkloadLink{m_links, "main frame: workload",
                                                                      m_application.GetWorkload()};
    TLink<IMainFrameClose, CNoMainFrameClose> m_frameCloseLink{m_links, "main frame: the program's close", m_close};
    TLink<IStatusTextSink, CNoStatusTextSink> m_statusTextsLink{m_links, "status bar: printing and outputs",
                                                                m_statusTexts};
    TLink<IToolWindows, CNoToolWindows> m_frameToolWindowsLink{m_links, "main frame: tool windows", m_toolWindows};
    TLink<IHistoryPrinting, CAbsentHistoryPrinting> m_frameHistoryPrintingLink{m_links, "main frame: history printing",
                                                                               m_printing.Printing()};
    CProgramMainFrames m_mainFrames{{.palettes = m_framePalettesLink,
                                     .sounderValues = m_frameSounderValuesLink,
                                     .waterTemperature = m_frameWaterTemperatureLink,
                                     .environment = m_frameEnvironmentLink,
                                     .telegrams = m_frameTelegramsLink,
                                     .workload = m_frameWorkloadLink,
                                     .close = m_frameCloseLink,
                                     .statusTexts = m_statusTextsLink,
                                     .toolWindows = m_frameToolWindowsLink,
                                     .historyPrinting = m_frameHistoryPrintingLink},
                                    m_environment,
                                    m_display,
                                    m_paperView,
                                    m_historyView};
    CLinkSetting m_mainFrameFactorySetting{m_mainFrameFactoryLink, m_mainFrames};
    // The application's main frame, help and settings root go here, after
    // every object above that the frame reaches and before the frame's
    // providers go.
    CApplicationEnd m_applicationEnd{m_application};
    // The help's pages for F1 in a dialog.
    TLink<IContextHelp, CNoContextHelp> m_contextHelpLink{m_links, "help keys: help", m_application.GetHelp()};
    // What the serial sensors ask of the program while their lines arrive.
    CProgramSensorHost m_sensorHost{m_application.Replay()};
    // The decoder's copy of navigation's settings, which navigation tells of
    // each change.
    TLink<INavigationSettingsReaders, CNoNavigationSettingsReaders> m_navigationSettingsLink{
        m_links, "navigation: decoder's copy of its settings", m_decoderHost.NavigationSettings()};
    // What the outputs the creation table makes reach of the program:
    // whether it replays, the decoder for the network input's telegrams, the
    // store for the profiles they receive, the recorder's geo file, and what
    // the lobe link's commands read.
    TLink<ISensorHost, CLiveSensorHost> m_replayingLink{m_links, "outputs: whether the program replays", m_sensorHost};
    TLink<INmeaTelegrams, CNoNmeaTelegrams> m_networkTelegramsLink{m_links, "network output: telegram decoder",
                                                                   m_decoder};
    CProgramProfileImport m_profileImport{m_profileStore, m_environment};
    TLink<ISvpProfileImport, CNoSvpProfileImport> m_receivedProfilesLink{m_links, "outputs: profile store",
                                                                         m_profileImport};
    TLink<IGeoFile, CNoGeoFile> m_geoFileLink{m_links, "network output: recorder's geo file", m_recorder};
    CProgramLobeQueries m_lobeQueries{m_application.Identity(), m_operation};
    TLink<ILobeQueries, CNoLobeQueries> m_lobeQueriesLink{m_links, "lobe: file version and channels", m_lobeQueries,
                                                          kLobeModels};
    // The serial sensors end on this thread, the user-interface thread, with
    // their monitors' windows, though a ping or a telegram holds the last
    // share; after what they point into, so none outlives it.
    COwnerThreadRelease m_sensorRelease;

    // What each running sounder's replay, annotation and recorder reach of
    // the program, each role through its link.
    zv::recording::CReplayEnvironmentHost m_replayEnvironment{m_environment};
    CProgramReplayHost m_replayHost{m_application,           m_waterTemperatureLink, m_decoder,
                                    m_geographicHistoryLink, m_toolWindows,          m_printing,
                                    m_transceiverDialogs};
    CProgramAnnotationHost m_annotationHost{m_application};
    CProgramStoreApplication m_storeApplication{m_application, m_geographicHistoryLink, m_environment, m_channelLinks};
    TLink<zv::recording::IReplayConditions, zv::recording::CNoReplayConditions> m_replayConditionsLink{
        m_links, "replay: tide and water temperature", m_replayHost};
    TLink<zv::recording::IReplayEnvironment, zv::recording::CNoReplayEnvironment> m_replayEnvironmentLink{
        m_links, "replay: environment", m_replayEnvironment};
    TLink<zv::recording::IReplayRecords, zv::recording::CNoReplayRecords> m_replayRecordsLink{
        m_links, "replay: sentences, annotations, profiles and geographic history", m_replayHost};
    TLink<zv::recording::IReplayBar, zv::recording::CNoReplayBar> m_replayBarLink{
        m_links, "replay: replay bar and restart", m_replayHost};
    TLink<zv::recording::IReplayPrinting, zv::recording::CNoReplayPrinting> m_replayPrintingLink{
        m_links, "replay: history printing's restart", m_replayHost};
    TLink<zv::recording::IReplayDialogs, zv::recording::CNoReplayDialogs> m_replayDialogsLink{
        m_links, "replay: heave and channel dialogs", m_replayHost};
    TLink<IAnnotationHost, CNoAnnotationHost> m_annotationLink{m_links, "annotation: application", m_annotationHost};
    TLink<zv::recording::IStoreApplication, zv::recording::CNoStoreApplication> m_recorderApplicationLink{
        m_links, "recorder: application's values", m_storeApplication};
    // What the survey control exchange reaches; before the sounder host,
    // whose exchange calls it, and after what it acts on.
    CHbxHost m_hbxHost{m_application, m_operation, m_recorder};
    CSounderHost m_sounderHost;
    CProgramInstallationHost m_installationHost{m_application, m_operation, m_sounderHost};
    CLinkSetting m_installationHostSetting{m_installationHostLink, m_installationHost};
    CHardwareStatusLink m_hardwareStatus{m_installation, m_operation};
    // What the screen layouts and their channel frames read of the running
    // sounder and tell the history printing.
    CProgramChannelFrames m_layoutFrames{m_application.Identity(),
                                         m_application.MainWindow(),
                                         m_application.Replay(),
                                         m_operation,
                                         m_display,
                                         m_printing};
    TLink<IChannelFrameHost, CNoChannelFrameHost> m_frameHostLink{
        m_links, "channel frames: main window and running sounder", m_layoutFrames};
    CChannelFrameFactory m_frameFactory{m_frameHostLink};
    TLink<ILayoutFrameFactory, CNoLayoutFrameFactory> m_layoutFrameFactoryLink{m_links, "screen layout: channel frames",
                                                                               m_frameFactory};
    TLink<ILayoutChannels, CNoLayoutChannels> m_layoutChannelsLink{m_links, "screen layout: running sounder's channels",
                                                                   m_layoutFrames};
    TLink<ILayoutHistory, CNoLayoutHistory> m_layoutHistoryLink{m_links, "screen layout: history printing",
                                                                m_layoutFrames};
    CProgramOperation m_operationLink;
    CProgramCommands m_commands{m_application, m_operation, m_installation, m_bootServer, m_environment, m_sounderHost};
    // What the remote control reaches; last, so that the requests still
    // queued for the user-interface thread go before what they act on.
    CRemoteControlHost m_remoteControlHost{m_application, m_operation, m_recorder, m_printing};

    CProgramInstanceLines m_instanceLines{m_application, m_close};
    TLink<IInstanceLines, CNoInstanceLines> m_instanceLinesLink{m_links, "single instance: open and exit lines",
                                                                m_instanceLines};
    std::unique_ptr<CSingleInstance> m_instance;
    TLink<IExitSignal, CNoExitSignal> m_exitSignalLink{m_links, "signal exit: the program's close", m_close};
    std::unique_ptr<CSignalExit> m_signalExit;
    std::unique_ptr<QObject> m_helpKeys;
};

}  // namespace app
