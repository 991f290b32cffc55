/*
 * Joins each sensor or output object's component to the program's links and lets it go again.
 * Start sets the links from Shared or Get, and Unlink clears them, mostly in reverse order. Close
 * unlinks before closing the port, so no new caller reaches a line that is closing. The
 * destructors shown in the header call Unlink again, which sets links already null. The serial
 * hub, the post-processing output and the raw-data output join in their constructors and leave in
 * their destructors. Each settings dialog opens over the main frame.
 */
#include "program/SensorAdapters.h"

#include "app/ui/MainFrame.h"
#include "outputs/ui/LX750Dialog.h"
#include "outputs/ui/LobeDialog.h"
#include "outputs/ui/QYNetDialog.h"
#include "outputs/ui/QYSerialDialog.h"
#include "outputs/ui/QYTritonDialog.h"
#include "outputs/ui/RemoteDisplayDialog.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "program/ProgramChannelLinks.h"
#include "program/ProgramDepthTelegramSources.h"
#include "program/RawDataLink.h"
#include "sensors/ui/GyroCompassDialog.h"
#include "sensors/ui/HeaveDialog.h"
#include "sensors/ui/NavigationDialog.h"
#include "sensors/ui/NmeaDepthDialog.h"
#include "sensors/ui/PurseSeineDialog.h"
#include "sensors/ui/SvpProbeDialog.h"
#include "sensors/ui/TemperatureDialog.h"
#include "sensors/ui/TrawlDialog.h"

namespace app {

namespace {

// The installed channels' names, in channel order, as the output dialogs
// label their channels.
std::vector<std::string> InstalledChannels(CPelmaris& application)
{
    std::vector<std::string> channels;
    // Channels are concatenated in transceiver order: a transceiver with channels A and B, then
    // one with C, gives A, B, C.
    for (const auto& transceiver : application.Operation().GetInstalledTransceivers())
        channels.insert(channels.end(), transceiver.channels.begin(), transceiver.channels.end());
    return channels;
}

}  // namespace

bool CProgramSensorHost::IsReplaying() const
{
    return m_application.IsReplaying();
}

void CNavigationObject::Start()
{
    const std::shared_ptr<CNavigation>& navigation = Shared();
    // The decoder keeps the settings it reads until navigation says they
    // changed, or another object took its place.
    m_steps.Set(navigation);
    m_settingsReaders->NavigationSettingsChanged();
    // The one navigation object fills both roles the channel links take.
    m_channels.SetNavigation(navigation, navigation);
}

void CNavigationObject::Unlink()
{
    // Unlink clears in the reverse order of Start. It notifies the readers again, so they stop
    // reading settings from the object that is going.
    m_channels.SetNavigation(nullptr, nullptr);
    m_steps.Set(nullptr);
    m_settingsReaders->NavigationSettingsChanged();
}

void CNavigationObject::Close()
{
    // Nobody new reaches it; a call under way holds its own share.
    Unlink();
    // Get still holds the sensor after the links are cleared, so the port can be closed last.
    Get()->ClosePort();
}

void CNavigationObject::RunSettingsDialog()
{
    CNavigationDialog::Run(*Get(), Frame());
}

void CTrawlObject::Start()
{
    m_channels.SetTrawlLine(Shared());
    // From here the units' trawl link holds a share of this object. Unlink empties it first.
    m_units.Set(Shared());
}

void CTrawlObject::Unlink()
{
    m_units.Set(nullptr);
    m_channels.SetTrawlLine(nullptr);
}

void CTrawlObject::Close()
{
    Unlink();
    Get()->ClosePort();
}

void CTrawlObject::RunSettingsDialog()
{
    CTrawlDialog::Run(*Get(), Frame());
}

void CPurseSeineObject::Start()
{
    m_channels.SetPurseSeineLine(Shared());
    // The echograms read the marks on the user-interface thread, where the
    // object also goes.
    m_echograms.Set(Get());
}

void CPurseSeineObject::Unlink()
{
    m_echograms.Set(nullptr);
    m_channels.SetPurseSeineLine(nullptr);
}

void CPurseSeineObject::Close()
{
    Unlink();
    Get()->ClosePort();
}

void CPurseSeineObject::RunSettingsDialog()
{
    CPurseSeineDialog::Run(*Get(), Frame());
}

void CHeaveObject::Start()
{
    // The result is not looked at: a line that did not open is chosen
    // again in the dialog.
    Get()->OpenPort();
    // The same heave object fills both of the channels' heave roles.
    m_channels.SetHeave(Shared(), Shared());
    m_units.Set(Shared());
}

void CHeaveObject::Unlink()
{
    m_units.Set(nullptr);
    m_channels.SetHeave(nullptr, nullptr);
}

void CHeaveObject::Close()
{
    Unlink();
    Get()->ClosePort();
}

void CHeaveObject::RunSettingsDialog()
{
    CHeaveDialog::Run(*Get(), Frame());
}

void CHeadingObject::RunSettingsDialog()
{
    CGyroCompassDialog::Run(*Get(), Frame());
}

void CTemperatureObject::Start()
{
    // The temperature readers and the units' thermistor link each hold their own share of this
    // object.
    m_readers.Set(Shared());
    m_units.Set(Shared());
}

void CTemperatureObject::Unlink()
{
    m_units.Set(nullptr);
    m_readers.Set(nullptr);
}

void CTemperatureObject::Close()
{
    Unlink();
    Get()->ClosePort();
}

void CTemperatureObject::RunSettingsDialog()
{
    CTemperatureDialog::Run(*Get(), Frame());
}

void CSvpProbeObject::RunSettingsDialog()
{
    CSvpProbeDialog::Run(*Get(), Frame());
}

void CNmeaDepthObject::RunSettingsDialog()
{
    CNmeaDepthDialog::Run(*Get(), Frame());
}

void CNetworkOutputObject::RunSettingsDialog()
{
    // The dialog labels the output's channels with the names of the installed transceivers'
    // channels.
    outputsui::CQYNetDialog::OnNetworkInterface(*Get(), InstalledChannels(Application()), Frame());
}

CSerialOutputObject::CSerialOutputObject(CPelmaris& application, COutputSlot& slot, std::shared_ptr<CQYSerial> hub,
                                         CProgramDepthTelegramSources& depthTelegrams)
    : TProgramOutputObject(application, slot, std::move(hub)), m_depthTelegrams(depthTelegrams)
{
    // The hub is handed over at construction, before Start. It is cleared at Close and again in
    // the destructor, so setting null twice is expected.
    m_depthTelegrams.SetHub(Get());
}

CSerialOutputObject::~CSerialOutputObject()
{
    m_depthTelegrams.SetHub(nullptr);
}

void CSerialOutputObject::Close()
{
    m_depthTelegrams.SetHub(nullptr);
    Get()->Close();
}

void CSerialOutputObject::RunSettingsDialog()
{
    outputsui::CQYSerialDialog::Run(*Get(), InstalledChannels(Application()), Frame());
}

void CRemoteDisplayObject::RunSettingsDialog()
{
    std::array<COperationControl::ChannelDisplay, 8> displays;
    int arrangement = 0, extra = 0;
    m_operation.GetChannelDisplays(displays, arrangement, extra);
    outputsui::CRemoteDisplayDialog::Channels channels;
    // Each dialog channel takes the long ID of the display at the same index. Its bExists field
    // becomes a bool: nonzero means the channel exists.
    for (std::size_t i = 0; i < channels.size(); ++i)
        channels[i] = {displays[i].sLongChannelID, displays[i].bExists != 0};
    outputsui::CRemoteDisplayDialog::Run(*Get(), channels, Frame());
}

void CLobeObject::Start()
{
    // The commands link and the channels get the raw pointer from Get, not a share.
    m_commands.Set(Get());
    m_channels.SetLobeTelegrams(Get());
}

void CLobeObject::Unlink()
{
    m_channels.SetLobeTelegrams(nullptr);
    m_commands.Set(nullptr);
}

void CLobeObject::Close()
{
    Unlink();
    Get()->ClosePort();
}

void CLobeObject::RunSettingsDialog()
{
    outputsui::CLobeDialog::Run(*Get(), Frame());
}

CPostProcessingObject::CPostProcessingObject(CPelmaris& application, COutputSlot& slot, std::shared_ptr<CLX750> output,
                                             CProgramChannelLinks& channels)
    : TProgramOutputObject(application, slot, std::move(output)), m_channels(channels)
{
    // The speed watcher joins at construction and leaves only in the destructor; this object has
    // no Close of its own that clears it.
    m_channels.SetSpeedWatcher(Get());
}

CPostProcessingObject::~CPostProcessingObject()
{
    m_channels.SetSpeedWatcher(nullptr);
}

void CPostProcessingObject::RunSettingsDialog()
{
    outputsui::CLX750Dialog::Run(*Get(), Frame());
}

CRawDataOutputObject::CRawDataOutputObject(CPelmaris& application, std::shared_ptr<CQYTriton> output,
                                           CRawDataLink& recorders)
    : TProgramSensorObject(application, std::move(output)), m_recorders(recorders)
{
    // From here CRawDataLink's IsEnabled and Send reach this output. The destructor returns them
    // to the absent sink by passing null.
    m_recorders.SetOutput(Get());
}

CRawDataOutputObject::~CRawDataOutputObject()
{
    m_recorders.SetOutput(nullptr);
}

void CRawDataOutputObject::RunSettingsDialog()
{
    outputsui::CQYTritonDialog::Run(*Get(), Frame());
}

}  // namespace app
