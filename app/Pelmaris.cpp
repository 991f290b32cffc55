/*
 * Runs the application's start-up and shutdown. InitInstance works in a fixed order: it locates
 * the paths, picks the model from the launch name, prepares and opens the model's settings root,
 * and reads adapters, folders, units and the fixed interval. It then loads the language, builds
 * the main frame, starts the workload timer and operation control, and handles the start request,
 * the sensor objects, the host's user settings and the navigation timer. Every settings read and
 * write goes through helpers bound to m_userRoot, so they are usable only once the root is open.
 * EndInstance, also called by the destructor, undoes start-up once.
 */
#include "app/Pelmaris.h"

#include "app/DdeCommand.h"
#include "app/SettingsHives.h"
#include "app/SounderModel.h"
#include "app/Workload.h"
#include "base/DepthUnit.h"
#include "base/EchosounderError.h"
#include "base/RegistrySupport.h"
#include "base/Status.h"
#include "base/StringTable.h"
#include "base/TemperatureUnit.h"
#include "platform/FileTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageDispatcher.h"
#include "platform/NetworkAdapters.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ThreadLocale.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace app {

namespace {

// The settings subpath of a sounder: the sounder name is its only varying part, and the result
// ends in a backslash.
std::string ProductPath(const std::string& sounderName)
{
    return "Zelvar\\EchoSounder\\" + sounderName + "\\1.0\\";
}

}  // namespace

CPelmaris::CPelmaris(const TRoleLink<IMainFrameFactory>& frames, const TRoleLink<IHelpPageViewer>& helpViewer)
    : sensorTable(SensorObjectTable()),
      m_userRegistry(std::make_unique<CRegistrySupport>()),
      m_frames(frames),
      m_workload(std::make_unique<CWorkload>()),
      m_help(std::make_unique<CHelp>(helpViewer)),
      m_shellOperation(std::make_unique<CShellOperation>(*this)),
      m_operation(m_shellOperation.get())
{}

// Null restores the shell's own operation object, so calls through m_operation always have a
// target.
void CPelmaris::SetOperation(IOperationLink* link)
{
    m_operation = link ? link : m_shellOperation.get();
}

// Null selects the built-in shell host, whose members do nothing and whose IsClosing returns
// false.
void CPelmaris::SetHost(IApplicationHost* host)
{
    m_host = host ? host : &m_shellHost;
}

CPelmaris::~CPelmaris()
{
    // EndInstance returns at once if it has already run, so an explicit call before destruction is
    // harmless.
    EndInstance();
}

void CPelmaris::EndInstance()
{
    // Once: a second close of the settings root would close another
    // program's, opened since.
    if (std::exchange(m_ended, true))
        return;
    // A zero id means no timer was set, for example when start-up failed before its last step.
    if (m_navigationTimer)
        ::KillTimer(0, m_navigationTimer);
    m_navigationTimer = 0;
    DestroySensors();
    m_mainWindow.Reset();
    m_help.reset();
    if (m_userRegistry)
        m_userRegistry->CloseRootKeys();
    m_adapters.clear();
}

// ---------------------------------------------------------------------------
// Registry helpers: every value lives under the model's root.

DWORD CPelmaris::ReadDword(const char* sub, const char* name, DWORD def, bool writeBack)
{
    // value starts at def, and GetDword may overwrite it; the result is whatever value holds
    // afterwards.
    DWORD value = def;
    m_userRegistry->GetDword(m_userRoot, sub, name, value, writeBack);
    return value;
}

std::string CPelmaris::ReadString(const char* sub, const char* name, const std::string& def, bool writeBack)
{
    std::string value = def;
    m_userRegistry->GetString(m_userRoot, sub, name, value, writeBack);
    return value;
}

void CPelmaris::WriteDword(const char* sub, const char* name, DWORD value)
{
    m_userRegistry->SetDword(m_userRoot, sub, name, value);
}

void CPelmaris::WriteString(const char* sub, const char* name, const std::string& value)
{
    m_userRegistry->SetString(m_userRoot, sub, name, value);
}

// ---------------------------------------------------------------------------
// Start-up

BOOL CPelmaris::InitInstance(const std::vector<std::string>& argv)
{
    // argv[0] is needed both for the paths and for choosing the model, so an empty argv is fatal.
    if (argv.empty())
        ECHOSOUNDER_FATAL_ERROR("GetModuleFileName() failed");
    m_paths.Locate(argv[0]);

    // The model comes from the launch name. If it cannot be selected, start-up ends with FALSE
    // before the settings store is prepared.
    if (!m_identity.Select(argv[0]))
        return FALSE;
    const SounderModelRow& info = ModelRow(m_identity.Model());

    // A damaged or unwritable settings store is dealt with here, so that
    // nothing after this meets a settings key that cannot be opened.
    if (!CSettingsHives::Prepare(m_identity.ProgramName(), GetFileVersionText(),
                                 [this] { return m_host->IsClosing(); }))
        return FALSE;
    m_userRegistry->OpenRootKeys(ProductPath(m_identity.SounderName()));
    // Every ReadDword, ReadString and Write call below uses this root, so no setting may be read
    // before this line.
    m_userRoot = CRegistrySupport::UserRootKey();

    ReadNetworkAdapters();
    CreateSettingsFolders();
    ReadPaths();
    ReadUnits();
    ReadFixedInterval();

    // 1033 is both the default when nothing is stored and the fallback when loading that
    // language's resource library fails.
    m_language = ReadDword("", "Language", 1033);
    if (!LoadResourceDll(m_language)) {
        if (m_host->IsClosing())
            return FALSE;  // closed while its box was open
        m_language = 1033;
    }
    // Components created on this thread show their dialogs in it.
    ::SetThreadLocale(m_language);
    m_help->SetHelpFolder(HelpFolder());

    // MakeMainFrame may return null, as CNoMainFrameFactory always does; the message box below
    // then ends start-up.
    m_mainWindow.Set(m_frames->MakeMainFrame(*this, m_identity.MainMenuId()));
    IMainFrame* frame = m_mainWindow.GetMainFrame();
    if (!frame) {
        ::MessageBox(0, "create main MDI Frame window failed", m_identity.ProgramName().c_str(), MB_ICONSTOP);
        return FALSE;
    }
    ::SetMainWindow(frame->GetSafeHwnd());
    frame->SetGreyScaleFlags(m_greyScale, m_greyScaleOnSidescan, m_copperOnSidescan);
    RegisterFileTypes();

    // The default follows the model: a model that starts maximised defaults to 0, so
    // ShowMainWindow(true) is called; a stored 1 suspends maximising.
    const DWORD suspendMaximize = ReadDword("Debug", "SuspendMaximize", info.startsMaximised ? 0u : 1u);
    frame->ShowMainWindow(suspendMaximize == 0);
    frame->FirstLayout();

    // A zero timer id is fatal, since the workload timer would otherwise never run.
    if (::SetTimer(frame->GetSafeHwnd(), TIMER_WORKLOAD, kWorkloadPeriodMs) == 0)
        ECHOSOUNDER_FATAL_ERROR("IDEvent == 0");

    // Init runs only after the main frame exists, as the link requires.
    m_operation->Init();

    // Power-off on exit: armed by the model's variable unless it is empty or
    // begins with 0, n or N (an empty value used to arm it).
    if (info.powerOffVariable) {
        const char* value = std::getenv(info.powerOffVariable);
        // For example, "1" or "yes" arms power-off, while "0", "no", "N" or an unset or empty
        // variable do not.
        if (value && value[0] != '\0' && value[0] != '0' && value[0] != 'n' && value[0] != 'N')
            SetPowerOffRequest(true);
    }

    // Every argument after the program name goes to StartRequest.
    StartRequest(std::vector<std::string>(argv.begin() + 1, argv.end()));
    CreateSensorObjects();
    m_host->LoadUserSettings();

    // The id is kept so EndInstance can kill the timer. m_initialised is set only after every
    // earlier step succeeded.
    m_navigationTimer =
        ::SetTimer(0, 0, kNavigationCheckPeriodMs, [this](HWND, UINT, UINT_PTR, DWORD) { CheckNavigationTimer(); });
    m_initialised = true;
    return TRUE;
}

void CPelmaris::ReadNetworkAdapters()
{
    // Cleared first, so a second call replaces the list instead of appending to it. Adapters with
    // address 0 are left out.
    m_adapters.clear();
    for (const auto& adapter : CNetworkAdapters::List()) {
        if (adapter.address != 0)
            m_adapters.push_back(adapter.AddressText());
    }
}

void CPelmaris::ReadPaths()
{
    m_paths.ReadTrListPath();
    // The BOOTP server of QYNVU serves this folder; the program owns it.
    m_host->PathsRead();
    m_paths.ReadFolders();
}

void CPelmaris::ReadUnits()
{
    // Depth and temperature units default to 0, grey scale to 1, and both sidescan colour flags to
    // 0.
    CDepthUnit::SetUnit(static_cast<int>(ReadDword("Units", "Depth", 0)));
    CTemperatureUnit::SetUnit(static_cast<int>(ReadDword("Units", "Temperature", 0)));
    m_greyScale = static_cast<int>(ReadDword("Units", "GreyScale", 1));
    m_greyScaleOnSidescan = static_cast<int>(ReadDword("Units", "GreyScaleOnSidescan", 0));
    m_copperOnSidescan = static_cast<int>(ReadDword("Units", "CopperOnSidescan", 0));
}

void CPelmaris::ReadFixedInterval()
{
    // Only a stored 1 switches the mode on. FixedInterval 1 with "0.5" gives 0.5 s and on; with
    // "abc" or "-2" it gives 1.0 s and off.
    const bool on = ReadDword("Echogram", "FixedInterval", 0) == 1;
    double seconds = 1.0;
    const std::string text = ReadString("Echogram", "FixedIntervalTime", "1.0");
    // A damaged value leaves the mode off: no range follows nonsense.
    const bool usable = CNumberText::TryParseDouble(text, seconds) && std::isfinite(seconds) && seconds > 0.0;
    fixedIntervalTime = usable ? seconds : 1.0;
    fixedInterval = on && usable;
}

void CPelmaris::SetFixedInterval(bool on, double seconds)
{
    // Written as !(seconds > 0.0) so that NaN is rejected as well. A rejected call changes neither
    // the members nor the store.
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;
    fixedIntervalTime = seconds;
    fixedInterval = on;
    WriteDword("Echogram", "FixedInterval", on ? 1 : 0);
    // Stored as text with six decimals, a form ReadFixedInterval parses back; 0.5 becomes
    // "0.500000".
    WriteString("Echogram", "FixedIntervalTime", CNumberText::Format("%.6f", seconds));
}

void CPelmaris::StartRequest(const std::vector<std::string>& args)
{
    // Both values are read before the argument checks, so they are read on every start.
    const DWORD suspendAutoStart = ReadDword("Debug", "SuspendAutoStart", 0);
    const DWORD dialogAutoStart = ReadDword("Debug", "DialogAutoStartMode", 0);
    // Only the first argument counts: "/dde" or an empty string does nothing, and any other value
    // starts replay of that one file.
    if (!args.empty() && args[0] == "/dde")
        return;  // the file comes as an open command
    if (!args.empty()) {
        if (args[0].empty())
            return;
        std::error_code ec;
        // A relative name is made absolute against the current directory; if that fails, the
        // request is dropped.
        const auto full = std::filesystem::absolute(args[0], ec);
        if (ec)
            return;
        // Paths are kept whole, whatever their length.
        CReplayFileList list;
        list.AddTail(full.string());
        m_operation->PostStartWithFiles(list);
        return;
    }
    if (suspendAutoStart != 0)
        return;
    // A nonzero DialogAutoStartMode posts the Operation command instead of starting. A restart
    // happens only when at least one transceiver is installed.
    if (dialogAutoStart != 0)
        ::PostMessage(GetMainWindow(), WM_COMMAND, cmd::OPERATION, 0);
    else if (m_operation->GetTransceiverCount() > 0)
        m_operation->PostRestart();
}

void CPelmaris::CreateSensorObjects()
{
    // Either key may end up null. Objects are then still created and started, but none gets its
    // installed key.
    HKEY sensors = m_userRegistry->OpenKey(m_userRoot, "Sensors", TRUE);
    HKEY installed = sensors ? m_userRegistry->OpenKey(sensors, "Installed", TRUE) : nullptr;
    // Only rows whose model mask contains this model's bit are made; rows without a create
    // function are skipped as well.
    const unsigned bit = ModelBit(m_identity.Model());

    // The row's key is closed right after TakeKey, so the object must read what it needs during
    // that call.
    auto giveKey = [&](const SensorObjectRow& row, CSensorObject& object) {
        if (!row.installedKey || !installed)
            return;
        if (HKEY key = m_userRegistry->OpenKey(installed, row.installedKey, TRUE)) {
            object.TakeKey(key);
            m_userRegistry->CloseKey(key);
        }
    };
    // False when the set-up failed; the object is then gone unless its row
    // keeps it.
    auto checkedSetup = [&](const SensorObjectRow& row) {
        auto& object = m_sensors[static_cast<std::size_t>(row.id)];
        if (object->Setup() == 0)
            return true;
        if (!row.keepOnSetupFailure)
            DestroySensor(row.id, true);
        return false;
    };

    // First pass: each object is made and stored, then, unless its set-up is deferred, set up,
    // given its key, started and, when the row names one, followed by its source list call.
    for (const auto& row : sensorTable) {
        if (!(row.models & bit) || !row.create)
            continue;
        std::unique_ptr<CSensorObject> made = row.create(*this);
        if (!made)
            continue;
        CSensorObject& object = *made;
        {
            // Stored under the lock, so other threads see either an empty slot or the whole
            // object. Setup then runs with the object already in the table.
            std::lock_guard lock(m_sensorLock);
            m_sensors[static_cast<std::size_t>(row.id)] = std::move(made);
        }
        if (row.deferredSetup)
            continue;
        if (!checkedSetup(row)) {
            if (row.keepOnSetupFailure)
                object.Start();  // kept without key or list
            continue;
        }
        giveKey(row, object);
        object.Start();
        // sourceList is a member function of CPelmaris and is called on this object after the
        // sensor has started.
        if (row.sourceList)
            (this->*row.sourceList)();
    }
    // Serial output and remote display finish their set-up last.
    for (const auto& row : sensorTable) {
        const auto& object = m_sensors[static_cast<std::size_t>(row.id)];
        if (row.deferredSetup && object && checkedSetup(row))
            giveKey(row, *m_sensors[static_cast<std::size_t>(row.id)]);
    }
    if (installed)
        m_userRegistry->CloseKey(installed);
    if (sensors)
        m_userRegistry->CloseKey(sensors);
}

void CPelmaris::DestroySensor(SensorId id, bool close)
{
    // Out of the table first, so that nobody finds it while it closes.
    std::unique_ptr<CSensorObject> object;
    {
        std::lock_guard lock(m_sensorLock);
        object = std::move(m_sensors[static_cast<std::size_t>(id)]);
    }
    // An empty slot is a no-op. With close false, the object is destroyed without Close.
    if (object && close)
        object->Close();
}

CEchoSounder* CPelmaris::GetEchoSounder() const
{
    return m_operation->GetEchoSounder();
}

std::uint64_t CPelmaris::GetAnnotationTime() const
{
    const std::uint64_t ping = m_operation->GetLatestPingTime();
    // Annotations carry the latest ping's time, or the current time when no sounder runs or it has
    // not pinged yet.
    return ping != 0 ? ping : CFileTime::Now();
}

// ---------------------------------------------------------------------------
// Shutdown

void CPelmaris::CloseSensors()
{
    // Each object in the close order gets Close before it is destroyed; slots that are already
    // empty are skipped.
    for (SensorId id : SensorCloseOrder())
        DestroySensor(id, true);
}

void CPelmaris::DestroySensors()
{
    // What CloseSensors did not take, in the order outputs first.
    for (SensorId id : SensorDestroyOrder())
        DestroySensor(id, false);
    // Slots emptied earlier are null by now, so this loop closes only objects named in neither
    // order list.
    for (std::size_t i = 0; i < kSensorCount; ++i)
        DestroySensor(static_cast<SensorId>(i), true);
}

void CPelmaris::PowerOffComputer()
{
    // Nothing is powered off here: operation control and the settings are
    // saved while the program ends, so the power-off waits for that.
    m_powerOffPending = true;
}

std::string CPelmaris::PowerOffCommand() const
{
    // The environment variable wins, then the stored Debug value, then the fixed default command.
    if (const char* env = std::getenv("ZELVAR_POWEROFF_COMMAND"))
        return env;
    std::string command;
    // Guarded because m_userRoot is zero until start-up opens the settings root. The read passes
    // FALSE where the other reads here pass TRUE or their writeBack argument.
    if (m_userRegistry && m_userRoot)
        m_userRegistry->GetString(m_userRoot, "Debug", "PowerOffCommand", command, FALSE);
    return command.empty() ? std::string("systemctl poweroff") : command;
}

}  // namespace app
