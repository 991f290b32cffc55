#include "program/SensorDeclarations.h"

#include "base/RegistrySupport.h"
#include "engine/Fish.h"
#include "outputs/LX750.h"
#include "outputs/Lobe.h"
#include "outputs/QYNet.h"
#include "outputs/QYSerial.h"
#include "outputs/QYTriton.h"
#include "outputs/RDDialog.h"
#include "outputs/RemoteControl.h"
#include "outputs/ui/LX750Dialog.h"
#include "outputs/ui/LobeDialog.h"
#include "outputs/ui/QYNetDialog.h"
#include "outputs/ui/QYSerialDialog.h"
#include "outputs/ui/QYTritonDialog.h"
#include "outputs/ui/RemoteDisplayDialog.h"
#include "platform/OwnerThreadRelease.h"
#include "program/HardwareStatusLink.h"
#include "program/LinkedSensorObject.h"
#include "program/ProgramChannelLinks.h"
#include "program/ProgramDepthTelegramSources.h"
#include "program/ProgramMainWindow.h"
#include "program/ProgramOperation.h"
#include "program/RawDataLink.h"
#include "sensors/GeographicInfo.h"
#include "sensors/GyroCompass.h"
#include "sensors/Heave.h"
#include "sensors/Navigation.h"
#include "sensors/NmeaDepth.h"
#include "sensors/PurseSeine.h"
#include "sensors/SvpProbe.h"
#include "sensors/Temperature.h"
#include "sensors/Trawl.h"
#include "sensors/ui/GyroCompassDialog.h"
#include "sensors/ui/HeaveDialog.h"
#include "sensors/ui/NavigationDialog.h"
#include "sensors/ui/NmeaDepthDialog.h"
#include "sensors/ui/PurseSeineDialog.h"
#include "sensors/ui/SvpProbeDialog.h"
#include "sensors/ui/TemperatureDialog.h"
#include "sensors/ui/TrawlDialog.h"
#include "sounder/OperationControl.h"
#include "transceivers/ui/HardwareStatusDialog.h"

#include <algorithm>

namespace app {

namespace {

using Names = std::vector<std::string>;

// Every settings dialog opens on the main frame.
QWidget* Frame(const SSensorInputs& in)
{
    return in.mainWindow.GetDialogParent();
}

// The navigation input: the checked open of its serial component, then its
// settings, and from its start the decoder's settings and clock, the
// channels' depth line and navigation's speed, until it closes.
constexpr TSensorDeclaration<CNavigation> kNavigation{
    .id = SensorId::Navigation,
    .make =
        [](const SSensorInputs& in, SounderModel) {
            return in.release.MakeShared<CNavigation>(in.sensorHost, in.depthTelegrams, in.navigationSettings);
        },
    .setup = [](CNavigation& navigation) -> long { return navigation.OpenPort(); },
    .takeKey = [](CNavigation& navigation, HKEY key) { navigation.Load(key); },
    .link =
        [](const SSensorInputs& in, const std::shared_ptr<CNavigation>& navigation) {
            // The decoder keeps the settings it reads until navigation says
            // they changed, or another object took its place.
            in.navigation.Set(navigation);
            in.navigationSettings->NavigationSettingsChanged();
            in.channels.SetNavigation(navigation, navigation);
        },
    .unlink =
        [](const SSensorInputs& in) {
            in.channels.SetNavigation(nullptr, nullptr);
            in.navigation.Set(nullptr);
            in.navigationSettings->NavigationSettingsChanged();
        },
    .close = [](CNavigation& navigation) { navigation.ClosePort(); },
    .sourceList = [](CNavigation& navigation, const Names& names) { navigation.SetSourceList(names); },
    .settingsDialog = [](CNavigation& navigation,
                         const SSensorInputs& in) { CNavigationDialog::Run(navigation, Frame(in)); },
    .factoryDefaults = [](CNavigation& navigation) { navigation.SetDefaults(); },
};

// The purse seine's net sensors: the checked open of its serial component,
// its settings, and from its start the echograms' net sensor marks and the
// channels' depth line, until it closes.
constexpr TSensorDeclaration<CPurseSeine> kPurseSeine{
    .id = SensorId::PurseSeine,
    .make = [](const SSensorInputs& in, SounderModel) { return in.release.MakeShared<CPurseSeine>(in.depthTelegrams); },
    .setup = [](CPurseSeine& seine) -> long { return seine.OpenSerialComponent(); },
    .takeKey = [](CPurseSeine& seine, HKEY key) { seine.OpenPort(key); },
    .link =
        [](const SSensorInputs& in, const std::shared_ptr<CPurseSeine>& seine) {
            in.channels.SetPurseSeineLine(seine);
            // The echograms read the marks on the user-interface thread,
            // where the object also goes.
            in.netSensors.Set(seine.get());
        },
    .unlink =
        [](const SSensorInputs& in) {
            in.netSensors.Set(nullptr);
            in.channels.SetPurseSeineLine(nullptr);
        },
    .close = [](CPurseSeine& seine) { seine.ClosePort(); },
    .sourceList = [](CPurseSeine& seine, const Names& names) { seine.SetChannelList(names); },
    .settingsDialog = [](CPurseSeine& seine, const SSensorInputs& in) { CPurseSeineDialog::Run(seine, Frame(in)); },
    .factoryDefaults = [](CPurseSeine& seine) { seine.ResetOutput(); },
};

// The trawl system's line: the checked open, its settings, and from its
// start the units' trawl data and the channels' depth line, until it closes.
constexpr TSensorDeclaration<CTrawl> kTrawl{
    .id = SensorId::Trawl,
    .make = [](const SSensorInputs& in,
               SounderModel model) { return in.release.MakeShared<CTrawl>(model, in.depthTelegrams); },
    .setup = [](CTrawl& trawl) -> long { return trawl.OpenSerialPort(); },
    .takeKey = [](CTrawl& trawl, HKEY key) { trawl.SetSettingsKey(key); },
    .link =
        [](const SSensorInputs& in, const std::shared_ptr<CTrawl>& trawl) {
            in.channels.SetTrawlLine(trawl);
            in.trawlUnits.Set(trawl);
        },
    .unlink =
        [](const SSensorInputs& in) {
            in.trawlUnits.Set(nullptr);
            in.channels.SetTrawlLine(nullptr);
        },
    .close = [](CTrawl& trawl) { trawl.ClosePort(); },
    .sourceList = [](CTrawl& trawl, const Names& names) { trawl.SetChannelList(names); },
    .settingsDialog = [](CTrawl& trawl, const SSensorInputs& in) { CTrawlDialog::Run(trawl, Frame(in)); },
    .factoryDefaults = [](CTrawl& trawl) { trawl.ResetData(); },
};

// The motion sensor: no checked set-up; its settings, then its port opened
// whatever its mode says, and from then on the channels' and units' motion,
// the units' motion voltages and its depth line, until it closes.
constexpr TSensorDeclaration<CHeave> kHeave{
    .id = SensorId::Heave,
    .make = [](const SSensorInputs& in,
               SounderModel) { return in.release.MakeShared<CHeave>(in.sensorHost, in.depthTelegrams); },
    .takeKey = [](CHeave& heave, HKEY key) { heave.Initialise(key); },
    // The result is not looked at: a line that did not open is chosen again
    // in the dialog.
    .start = [](CHeave& heave) { heave.OpenPort(); },
    .link =
        [](const SSensorInputs& in, const std::shared_ptr<CHeave>& heave) {
            in.channels.SetHeave(heave, heave);
            in.motionUnits.Set(heave);
        },
    .unlink =
        [](const SSensorInputs& in) {
            in.motionUnits.Set(nullptr);
            in.channels.SetHeave(nullptr, nullptr);
        },
    .close = [](CHeave& heave) { heave.ClosePort(); },
    .sourceList = [](CHeave& heave, const Names& names) { heave.SetSourceList(names); },
    .transceiverList = [](CHeave& heave, const Names& names) { heave.SetTransceiverList(names); },
    .settingsDialog = [](CHeave& heave, const SSensorInputs& in) { CHeaveDialog::Run(heave, Frame(in)); },
    .factoryDefaults = [](CHeave& heave) { heave.SetDefaults(); },
};

// The geographic history: shared with the program, so that a telegram
// decoded or a ping added while the sensors close never reaches a deleted
// one. Its users reach it through the link while the object is there;
// deleting the object empties it.
constexpr TSensorDeclaration<CGeographicInfo> kGeographicInfo{
    .id = SensorId::GeographicInfo,
    .make = [](const SSensorInputs& in, SounderModel) { return in.geographic; },
    .attach = [](const SSensorInputs& in,
                 const std::shared_ptr<CGeographicInfo>& history) { in.geographicHistory.Set(history.get()); },
    .detach =
        [](const SSensorInputs& in, CGeographicInfo& history) {
            in.geographicHistory.Set(nullptr);
            history.Reset();
        },
};

// The heading and the outside depth inputs: no checked set-up; their
// settings, then their ports opened at start whatever their switches say.
// Their lines go to the decoder.
constexpr TSensorDeclaration<CGyroCompass> kHeading{
    .id = SensorId::Heading,
    .make = [](const SSensorInputs& in, SounderModel) { return in.release.MakeShared<CGyroCompass>(in.sensorHost); },
    .takeKey = [](CGyroCompass& heading, HKEY key) { heading.LoadSettings(key); },
    .start = [](CGyroCompass& heading) { heading.OpenPort(); },
    .close = [](CGyroCompass& heading) { heading.ClosePort(); },
    .settingsDialog = [](CGyroCompass& heading,
                         const SSensorInputs& in) { CGyroCompassDialog::Run(heading, Frame(in)); },
};

constexpr TSensorDeclaration<CNmeaDepth> kNmeaDepth{
    .id = SensorId::NmeaDepth,
    .make = [](const SSensorInputs& in, SounderModel) { return in.release.MakeShared<CNmeaDepth>(in.sensorHost); },
    .takeKey = [](CNmeaDepth& depth, HKEY key) { depth.LoadSettings(key); },
    .start = [](CNmeaDepth& depth) { depth.OpenPort(); },
    .close = [](CNmeaDepth& depth) { depth.ClosePort(); },
    .settingsDialog = [](CNmeaDepth& depth, const SSensorInputs& in) { CNmeaDepthDialog::Run(depth, Frame(in)); },
};

// The water temperature: its line opened (kept when it does not open), its
// settings and the transceivers to choose from, and from its start the
// temperature the status bar, replay and the outputs read and the units'
// thermistor readings, until it closes.
constexpr TSensorDeclaration<CTemperature> kTemperature{
    .id = SensorId::Temperature,
    .make = [](const SSensorInputs& in,
               SounderModel) { return in.release.MakeShared<CTemperature>(in.environment, in.sensorHost); },
    .setup = [](CTemperature& temperature) -> long { return temperature.OpenPort(); },
    .takeKey = [](CTemperature& temperature, HKEY key) { temperature.LoadSettings(key); },
    .link =
        [](const SSensorInputs& in, const std::shared_ptr<CTemperature>& temperature) {
            in.waterTemperature.Set(temperature);
            in.thermistorUnits.Set(temperature);
        },
    .unlink =
        [](const SSensorInputs& in) {
            in.thermistorUnits.Set(nullptr);
            in.waterTemperature.Set(nullptr);
        },
    .close = [](CTemperature& temperature) { temperature.ClosePort(); },
    .sourceList = [](CTemperature& temperature, const Names& names) { temperature.SetSourceList(names); },
    .settingsDialog = [](CTemperature& temperature,
                         const SSensorInputs& in) { CTemperatureDialog::Run(temperature, Frame(in)); },
};

// The hardware status, which the program keeps beyond the object: the units
// reach its window while the object exists.
constexpr TSensorDeclaration<CHardwareStatus> kHardwareStatus{
    .id = SensorId::HardwareStatus,
    .make = [](const SSensorInputs& in, SounderModel) { return in.hardwareStatus.Status(); },
    .attach = [](const SSensorInputs& in,
                 const std::shared_ptr<CHardwareStatus>& status) { in.hardwareStatusSink.Set(status.get()); },
    .detach = [](const SSensorInputs& in, CHardwareStatus&) { in.hardwareStatusSink.Set(nullptr); },
    .sourceList = [](CHardwareStatus& status, const Names& names) { status.SetSourceList(names); },
    .settingsDialog =
        [](CHardwareStatus& status, const SSensorInputs& in) {
            CHardwareStatusDialog dialog(status, Frame(in));
            dialog.exec();
        },
};

// The lobe link: its component opened at start-up (the object dropped
// without it); from its start the main frame hands it the commands its line
// received and the channels their echo-trace telegrams, until it closes.
constexpr TSensorDeclaration<CLobe> kLobe{
    .id = SensorId::Lobe,
    .make = [](const SSensorInputs& in, SounderModel) { return std::make_shared<CLobe>(in.lobeQueries); },
    .setup = [](CLobe& lobe) -> long { return lobe.OpenPort(); },
    .link =
        [](const SSensorInputs& in, const std::shared_ptr<CLobe>& lobe) {
            in.lobeCommands.Set(lobe.get());
            in.channels.SetLobeTelegrams(lobe.get());
        },
    .unlink =
        [](const SSensorInputs& in) {
            in.channels.SetLobeTelegrams(nullptr);
            in.lobeCommands.Set(nullptr);
        },
    .close = [](CLobe& lobe) { lobe.ClosePort(); },
    .settingsDialog = [](CLobe& lobe, const SSensorInputs& in) { outputsui::CLobeDialog::Run(lobe, Frame(in)); },
};

// The post-processing output: the vessel-log timer follows navigation's
// speed while the object lives.
constexpr TSensorDeclaration<CLX750> kPostProcessing{
    .id = SensorId::LX750,
    .make =
        [](const SSensorInputs& in, SounderModel) {
            return std::make_shared<CLX750>(CRegistrySupport::UserRootKey(), in.channels, in.replaying);
        },
    .outputSlot = [](const SSensorInputs& in) -> COutputSlot& { return in.postProcessingOutput; },
    .attach = [](const SSensorInputs& in,
                 const std::shared_ptr<CLX750>& output) { in.channels.SetSpeedWatcher(output.get()); },
    .detach = [](const SSensorInputs& in, CLX750&) { in.channels.SetSpeedWatcher(nullptr); },
    .settingsDialog = [](CLX750& output, const SSensorInputs& in) { outputsui::CLX750Dialog::Run(output, Frame(in)); },
};

// The fish size settings.
constexpr TSensorDeclaration<CFish> kFish{
    .id = SensorId::Fish,
    .make = [](const SSensorInputs& in,
               SounderModel) { return std::make_shared<CFish>(CRegistrySupport::UserRootKey(), &in.detectionDialogs); },
    .settingsDialog = [](CFish& fish, const SSensorInputs&) { fish.ShowDialog(); },
};

// The network output: from its start its receiving port feeds what the
// output was made with.
constexpr TSensorDeclaration<CQYNet> kNetworkOutput{
    .id = SensorId::NetworkOutput,
    .make =
        [](const SSensorInputs& in, SounderModel) {
            return std::make_shared<CQYNet>(CRegistrySupport::UserRootKey(),
                                            CQYNetPort::Links{in.replaying, in.networkTelegrams, in.receivedProfiles},
                                            in.geoFile, in.receivedProfileClock);
        },
    .outputSlot = [](const SSensorInputs& in) -> COutputSlot& { return in.networkOutput; },
    // Its reader calls into the program: it ends before the object goes.
    .detach = [](const SSensorInputs&, CQYNet& net) { net.Port().Close(); },
    .start = [](CQYNet& net) { net.CreateSocket(); },
    .settingsDialog =
        [](CQYNet& net, const SSensorInputs& in) {
            outputsui::CQYNetDialog::OnNetworkInterface(net, in.operationLink.InstalledChannelNames(), Frame(in));
        },
};

// The serial I/O hub: the depth telegrams' heave rule reads it from its
// making until it closes; its line opens after the whole table (its set-up
// is deferred), then it takes its key.
constexpr TSensorDeclaration<CQYSerial> kSerialOutput{
    .id = SensorId::SerialOutput,
    .make =
        [](const SSensorInputs& in, SounderModel) {
            return in.release.MakeShared<CQYSerial>(in.sensorHost, in.depthTelegrams, in.receivedProfiles);
        },
    .outputSlot = [](const SSensorInputs& in) -> COutputSlot& { return in.serialOutput; },
    .attach = [](const SSensorInputs& in,
                 const std::shared_ptr<CQYSerial>& hub) { in.depthTelegrams.SetHub(hub.get()); },
    .setup = [](CQYSerial& hub) -> long { return hub.OpenSerialComponent(); },
    .takeKey = [](CQYSerial& hub, HKEY key) { hub.ApplySettings(key); },
    .unlink = [](const SSensorInputs& in) { in.depthTelegrams.SetHub(nullptr); },
    .close = [](CQYSerial& hub) { hub.Close(); },
    .settingsDialog =
        [](CQYSerial& hub, const SSensorInputs& in) {
            outputsui::CQYSerialDialog::Run(hub, in.operationLink.InstalledChannelNames(), Frame(in));
        },
};

// The remote display: its device opened at start-up (the object dropped
// without the serial component), then its settings; it takes the pings
// from its slot of the output list until it goes.
constexpr TSensorDeclaration<CRDDialog> kRemoteDisplay{
    .id = SensorId::RemoteDisplay,
    .make = [](const SSensorInputs& in, SounderModel) { return std::make_shared<CRDDialog>(in.replaying); },
    .outputSlot = [](const SSensorInputs& in) -> COutputSlot& { return in.remoteDisplay; },
    .setup = [](CRDDialog& display) -> long { return display.OpenPort(); },
    .takeKey = [](CRDDialog& display, HKEY key) { display.SetSettingsKey(key); },
    .close = [](CRDDialog& display) { display.ClosePort(); },
    .settingsDialog =
        [](CRDDialog& display, const SSensorInputs& in) {
            std::array<COperationControl::ChannelDisplay, 8> displays;
            int arrangement = 0, extra = 0;
            in.operation.GetChannelDisplays(displays, arrangement, extra);
            outputsui::CRemoteDisplayDialog::Channels channels;
            for (std::size_t i = 0; i < channels.size(); ++i)
                channels[i] = {displays[i].sLongChannelID, displays[i].bExists != 0};
            outputsui::CRemoteDisplayDialog::Run(display, channels, Frame(in));
        },
};

// The raw-data output: every recorder's stream reaches it through the
// sounder host's raw-data link while it exists.
constexpr TSensorDeclaration<CQYTriton> kRawDataOutput{
    .id = SensorId::RawDataOutput,
    .make =
        [](const SSensorInputs& in, SounderModel) {
            return std::make_shared<CQYTriton>(CRegistrySupport::UserRootKey(), in.rawData,
                                               in.rawDataConfigurationPeriodMs);
        },
    .attach = [](const SSensorInputs& in,
                 const std::shared_ptr<CQYTriton>& output) { in.rawData.SetOutput(output.get()); },
    .detach = [](const SSensorInputs& in, CQYTriton&) { in.rawData.SetOutput(nullptr); },
    .settingsDialog = [](CQYTriton& output,
                         const SSensorInputs& in) { outputsui::CQYTritonDialog::Run(output, Frame(in)); },
};

// The remote control: from its slot of the output list it takes the
// remote-control telegrams the decoder hands on.
constexpr TSensorDeclaration<CRemoteControl> kRemoteControl{
    .id = SensorId::RemoteControl,
    .make = [](const SSensorInputs& in,
               SounderModel) { return std::make_shared<CRemoteControl>(in.remoteControlHost); },
    .outputSlot = [](const SSensorInputs& in) -> COutputSlot& { return in.remoteControl; },
};

// The sound velocity probe: its settings, then its worker and line from
// start until close.
constexpr TSensorDeclaration<CSvpProbe> kSvpProbe{
    .id = SensorId::SvpProbe,
    .make =
        [](const SSensorInputs& in, SounderModel) {
            return in.release.MakeShared<CSvpProbe>(in.environment, in.profileStore, in.sensorHost);
        },
    .takeKey = [](CSvpProbe& probe, HKEY key) { probe.LoadEnabled(key); },
    .start = [](CSvpProbe& probe) { probe.StartReader(); },
    .close = [](CSvpProbe& probe) { probe.StopReader(); },
    .settingsDialog = [](CSvpProbe& probe, const SSensorInputs& in) { CSvpProbeDialog::Run(probe, Frame(in)); },
};

// A declaration as the creation table takes it.
struct SDeclared
{
    SensorId id;
    SensorMaker make;
    bool factoryDefaults;
};

template <const auto& Declaration>
std::unique_ptr<CSensorObject> MakeDeclared(const std::shared_ptr<const SSensorInputs>& inputs, SounderModel model)
{
    using T = typename std::remove_cvref_t<decltype(Declaration)>::Object;
    return TLinkedSensorObject<T>::Make(Declaration, inputs, model);
}

template <const auto& Declaration>
constexpr SDeclared Declared()
{
    using T = typename std::remove_cvref_t<decltype(Declaration)>::Object;
    static_assert(!Declaration.outputSlot || std::is_convertible_v<T&, IOutput&>, "only an output takes a slot");
    return {Declaration.id, &MakeDeclared<Declaration>, Declaration.factoryDefaults != nullptr};
}

constexpr std::array kDeclarations{
    Declared<kNavigation>(),     Declared<kPurseSeine>(),   Declared<kTrawl>(),          Declared<kHeave>(),
    Declared<kGeographicInfo>(), Declared<kHeading>(),      Declared<kTemperature>(),    Declared<kHardwareStatus>(),
    Declared<kNmeaDepth>(),      Declared<kLobe>(),         Declared<kPostProcessing>(), Declared<kFish>(),
    Declared<kNetworkOutput>(),  Declared<kSerialOutput>(), Declared<kRemoteDisplay>(),  Declared<kRawDataOutput>(),
    Declared<kRemoteControl>(),  Declared<kSvpProbe>(),
};

consteval bool EveryObjectDeclaredOnce()
{
    for (std::size_t id = 0; id < kSensorCount; ++id)
        if (std::count_if(kDeclarations.begin(), kDeclarations.end(),
                          [id](const SDeclared& d) { return static_cast<std::size_t>(d.id) == id; }) != 1)
            return false;
    return true;
}
static_assert(EveryObjectDeclaredOnce(), "each object of the creation table has one declaration");

// A declaration's factory defaults run only when the walk lists it.
consteval bool FactoryDefaultsListed()
{
    for (const SDeclared& d : kDeclarations) {
        const bool listed =
            std::find(kFactoryDefaultsOrder.begin(), kFactoryDefaultsOrder.end(), d.id) != kFactoryDefaultsOrder.end();
        if (listed != d.factoryDefaults)
            return false;
    }
    return true;
}
static_assert(FactoryDefaultsListed(), "kFactoryDefaultsOrder lists exactly the declarations with factory defaults");

}  // namespace

SensorMaker FindSensorMaker(SensorId id)
{
    for (const SDeclared& d : kDeclarations)
        if (d.id == id)
            return d.make;
    return nullptr;
}

}  // namespace app
