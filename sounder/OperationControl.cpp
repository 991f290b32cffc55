/*
 * Keeps the operator's operation settings and runs the commands that stop, start and re-lay out
 * the echo sounder. Two blocks of settings, normal and replay, are loaded from a fixed-size state
 * record and then from the registry under the current profile, and PutInForce copies one of them
 * into m_inForce; WriteState saves them back. Operation commands arrive as posted window messages,
 * wait in a queue and, after a short timer, each runs alone in ExecuteCommand, which always
 * deletes the layout first and may delete, create and lay out the sounder. Other threads reach the
 * running sounder only through WithRunningSounder, which DeleteEchoSounder shuts off before the
 * sounder is destroyed. Every host call goes through m_host, which falls back to a host that does
 * nothing.
 */
#include "sounder/OperationControl.h"

#include "base/ModelTable.h"
#include "base/StateFileReport.h"

#include "base/EchosounderError.h"
#include "engine/Channel.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Paths.h"
#include "sounder/OperationHost.h"
#include "transceivers/TransceiverInstallation.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Offset of the first of the eight channel displays in the state record: display n starts at 40 +
// 128·n, so display 7 ends at 40 + 8·128 = 1064, where the HBX field begins.
constexpr std::size_t kDisplays = 40;
// Bytes per display: two 4-byte flags, a 20-byte short id and a 100-byte long id, 4 + 4 + 20 + 100
// = 128.
constexpr std::size_t kDisplaySize = 128;

// What the operation dialog itself accepts: a rate it has a button for, and
// intervals and pulse lengths from 0 to its largest value. A stored value outside them
// (a hand-edited hive, a damaged file) is passed over and the one before it
// stands, since the sounder turns them into whole 100 ns counts.

bool IsRate(int rate)
{
    // Both ends of the range count; a rate outside it is rejected by TakeRate.
    return rate >= CEchoSounder::kMaximumRate && rate <= CEchoSounder::kPinger;
}

bool IsSeconds(double value)
{
    return value >= 0.0 && value <= SOperationDialogValues::kLargestValue;  // false for NaN
}

// A rejected value leaves the field as it was, so a bad stored rate falls back to the default or
// to the value an earlier source gave.
void TakeRate(int value, int& field)
{
    if (IsRate(value))
        field = value;
}

void TakeSeconds(double value, double& field)
{
    if (IsSeconds(value))
        field = value;
}

}  // namespace

namespace {
// Fallback host with no behaviour of its own, so m_host is never null and its callers need no
// checks.
CNoOperationHost g_noHost;
}  // namespace

COperationControl::COperationControl() : m_host(&g_noHost) {}

void COperationControl::SetHost(IOperationHost* host)
{
    // Passing null restores the fallback instead of leaving the control without a host.
    m_host = host ? host : &g_noHost;
}

std::string COperationControl::Profile() const
{
    // The name is asked of the host on every call, so a profile set on the host changes the
    // registry subkey and settings folder of all later reads and writes.
    return m_host->GetProfile();
}

COperationControl::~COperationControl()
{
    // Close must come first: it writes the state through the registry keys, and WriteSettings
    // returns at once on a key that CloseKeys has already nulled.
    Close();
    CloseKeys();
}

void COperationControl::Close()
{
    // A command still waiting is not run any more.
    StopCommandWait();
    // Only an initialized control writes its state, so a second Close, as from the destructor
    // after an explicit one, writes nothing.
    if (m_initialized) {
        WriteState();
        m_initialized = false;
    }
    // The frames show the sounder's documents and save what its channels
    // hold: they go before it.
    DeleteLayout();
    DeleteEchoSounder();
}

// ---------------------------------------------------------------------------
// Record of "OperationControl.sav"

std::vector<unsigned char> COperationControl::BuildRecord(const Settings& b)
{
    // The buffer starts zero-filled, so the gaps between fields (bytes 4–7, 1068–1071 and
    // 1272–1279) are written as zeros; ParseRecord reads the same offsets, and the two must change
    // together.
    std::vector<unsigned char> r(kRecordSize, 0);
    CByteWriter w(r);
    w.I32(0, b.enumSpeed);
    w.F64(8, b.PingInterval);
    w.U32(16, b.enumNormalTrig);
    w.I32(20, b.enumNormalSequence);
    w.I32(24, b.bSaveHistory);
    w.I32(28, b.bSyncHistory);
    w.I32(32, b.iSequence);
    w.I32(36, b.enumViewArrangement);
    for (std::size_t n = 0; n < 8; ++n) {
        // Display 2, for example, starts at 40 + 2·128 = 296: its flags sit at 296 and 300, its
        // short id at 304 and its long id at 324.
        const std::size_t at = kDisplays + n * kDisplaySize;
        const ChannelDisplay& d = b.displays[n];
        w.I32(at, d.bExists);
        w.I32(at + 4, d.bShown);
        w.Text(at + 8, 20, d.sShortChannelID);
        w.Text(at + 28, 100, d.sLongChannelID);
    }
    // Any non-zero HBX is stored as 1.
    w.U32(1064, b.HBX ? 1u : 0u);
    w.Text(1072, 200, b.sSimplePingerLongChannelID);
    w.F64(1280, b.SimplePingerInterval);
    w.F64(1288, b.SimplePingerPulselength);
    w.I32(1296, b.SimplePinger);
    return r;
}

bool COperationControl::ParseRecord(const std::vector<unsigned char>& r, Settings& b)
{
    // Only a record of exactly kRecordSize bytes is read; otherwise b is left untouched and the
    // caller keeps its values.
    if (r.size() != kRecordSize)
        return false;
    CByteReader f(r.data(), r.size());
    // The rate and the three times are checked and kept only when valid; the other integers are
    // taken as stored.
    TakeRate(f.I32(0), b.enumSpeed);
    TakeSeconds(f.F64(8), b.PingInterval);
    b.enumNormalTrig = f.U32(16);
    b.enumNormalSequence = f.I32(20);
    b.bSaveHistory = f.I32(24);
    b.bSyncHistory = f.I32(28);
    b.iSequence = f.I32(32);
    b.enumViewArrangement = f.I32(36);
    for (std::size_t n = 0; n < 8; ++n) {
        const std::size_t at = kDisplays + n * kDisplaySize;
        ChannelDisplay& d = b.displays[n];
        d.bExists = f.I32(at);
        d.bShown = f.I32(at + 4);
        d.sShortChannelID = f.Text(at + 8, 20);
        d.sLongChannelID = f.Text(at + 28, 100);
    }
    // Only a stored 1 turns HBX on; 2 or any other value reads as 0.
    b.HBX = f.U32(1064) == 1 ? 1 : 0;
    b.sSimplePingerLongChannelID = f.Text(1072, 200);
    TakeSeconds(f.F64(1280), b.SimplePingerInterval);
    TakeSeconds(f.F64(1288), b.SimplePingerPulselength);
    b.SimplePinger = f.I32(1296);
    return true;
}

std::string COperationControl::GetStateFileName() const
{
    // The state file sits directly in m_serializePath and not in a profile folder, so every
    // profile shares one record.
    return CPaths::WithTrailingSeparator(m_serializePath) + "OperationControl.sav";
}

// ---------------------------------------------------------------------------
// Registry

HKEY COperationControl::OpenKeys()
{
    // Returns null when there is no user root key or OperationControl cannot be opened; each child
    // key may also be null on its own, and ReadSettings and WriteSettings skip a null key.
    HKEY user = CRegistrySupport::UserRootKey();
    if (!user)
        return nullptr;
    m_root = m_reg.OpenKey(user, "OperationControl", TRUE);
    if (!m_root)
        return nullptr;
    m_keyNormal = m_reg.OpenKey(m_root, "Normal", TRUE);
    m_keyReplay = m_reg.OpenKey(m_root, "Replay", TRUE);
    m_keyUser = m_reg.OpenKey(m_root, "User", TRUE);
    m_keyOperation = m_reg.OpenKey(m_root, "Operation", TRUE);
    // The Operation/Normal and Operation/Replay keys, which CreateEchosounder hands to the
    // sounder, are opened only when Operation itself opened.
    if (m_keyOperation) {
        m_keyOperationNormal = m_reg.OpenKey(m_keyOperation, "Normal", TRUE);
        m_keyOperationReplay = m_reg.OpenKey(m_keyOperation, "Replay", TRUE);
    }
    return m_root;
}

void COperationControl::CloseKeys()
{
    // Children are closed before their parents, and each pointer is nulled, so a second call
    // closes nothing twice.
    for (HKEY* k : {&m_keyOperationNormal, &m_keyOperationReplay, &m_keyOperation, &m_keyUser, &m_keyReplay,
                    &m_keyNormal, &m_root}) {
        if (*k)
            m_reg.CloseKey(*k);
        *k = nullptr;
    }
}

void COperationControl::ReadSettings(HKEY key, Settings& b)
{
    if (!key)
        return;
    const std::string p = Profile();
    // Each value starts from the field's present value, which goes into the registry read; the
    // DWORD that comes back is cast to int.
    auto dw = [&](const std::string& sub, const char* name, int& field) {
        DWORD v = static_cast<DWORD>(field);
        m_reg.GetDword(key, sub, name, v, TRUE);
        field = static_cast<int>(v);
    };
    auto seconds = [&](const char* name, double& field) {
        double v = field;
        m_reg.GetDouble(key, p, name, v, TRUE);
        TakeSeconds(v, field);
    };
    // The rate is read into a copy so that an invalid stored value leaves b.enumSpeed as it was.
    int speed = b.enumSpeed;
    dw(p, "enumSpeed", speed);
    TakeRate(speed, b.enumSpeed);
    seconds("PingInterval", b.PingInterval);
    dw(p, "HBX", b.HBX);
    DWORD trig = b.enumNormalTrig;
    m_reg.GetDword(key, p, "enumNormalTrig", trig, TRUE);
    b.enumNormalTrig = trig;
    b.enumNormalSequence = 0;
    dw(p, "enumNormalSequence", b.enumNormalSequence);
    // Sequences never survive a restart.
    b.enumNormalSequence = 0;
    dw(p, "bSaveHistory", b.bSaveHistory);
    // Reduced to 0 or 1, so a stored 5 reads as 1.
    b.bSaveHistory = b.bSaveHistory != 0;
    dw(p, "bSyncHistory", b.bSyncHistory);
    b.bSyncHistory = b.bSyncHistory != 0;
    dw(p, "iSequence", b.iSequence);
    dw(p, "enumViewArrangement", b.enumViewArrangement);
    dw(p, "SimplePinger", b.SimplePinger);
    seconds("SimplePingerInterval", b.SimplePingerInterval);
    seconds("SimplePingerPulselength", b.SimplePingerPulselength);
    m_reg.GetString(key, p, "sSimplePingerLongChannelID", b.sSimplePingerLongChannelID, TRUE);
    for (int n = 0; n < 8; ++n) {
        // With profile Deep, display 3 is read from Deep\ChannelDisplay3; with the default empty
        // profile it is read from ChannelDisplay3.
        const std::string sub = (p.empty() ? "" : p + "\\") + "ChannelDisplay" + std::to_string(n);
        ChannelDisplay& d = b.displays[static_cast<std::size_t>(n)];
        dw(sub, "bExists", d.bExists);
        dw(sub, "bShown", d.bShown);
        m_reg.GetString(key, sub, "sShortChannelID", d.sShortChannelID, TRUE);
        m_reg.GetString(key, sub, "sLongChannelID", d.sLongChannelID, TRUE);
    }
}

void COperationControl::WriteSettings(HKEY key, const Settings& b)
{
    if (!key)
        return;
    const std::string p = Profile();
    m_reg.SetDword(key, p, "enumSpeed", static_cast<DWORD>(b.enumSpeed));
    m_reg.SetDouble(key, p, "PingInterval", b.PingInterval);
    m_reg.SetDword(key, p, "HBX", static_cast<DWORD>(b.HBX));
    m_reg.SetDword(key, p, "enumNormalTrig", b.enumNormalTrig);
    // A sequence is always stored as off, which matches ReadSettings resetting it after the read.
    m_reg.SetDword(key, p, "enumNormalSequence", 0);
    m_reg.SetDword(key, p, "bSaveHistory", static_cast<DWORD>(b.bSaveHistory));
    m_reg.SetDword(key, p, "bSyncHistory", static_cast<DWORD>(b.bSyncHistory));
    m_reg.SetDword(key, p, "iSequence", static_cast<DWORD>(b.iSequence));
    m_reg.SetDword(key, p, "enumViewArrangement", static_cast<DWORD>(b.enumViewArrangement));
    m_reg.SetDword(key, p, "SimplePinger", static_cast<DWORD>(b.SimplePinger));
    m_reg.SetDouble(key, p, "SimplePingerInterval", b.SimplePingerInterval);
    m_reg.SetDouble(key, p, "SimplePingerPulselength", b.SimplePingerPulselength);
    m_reg.SetString(key, p, "sSimplePingerLongChannelID", b.sSimplePingerLongChannelID);
    for (int n = 0; n < 8; ++n) {
        // Subkey names are built exactly as in ReadSettings; if the two differ, displays are
        // written where they are never read.
        const std::string sub = (p.empty() ? "" : p + "\\") + "ChannelDisplay" + std::to_string(n);
        const ChannelDisplay& d = b.displays[static_cast<std::size_t>(n)];
        m_reg.SetDword(key, sub, "bExists", static_cast<DWORD>(d.bExists));
        m_reg.SetDword(key, sub, "bShown", static_cast<DWORD>(d.bShown));
        m_reg.SetString(key, sub, "sShortChannelID", d.sShortChannelID);
        m_reg.SetString(key, sub, "sLongChannelID", d.sLongChannelID);
    }
}

// ---------------------------------------------------------------------------
// State

void COperationControl::Init()
{
    // Init runs once per Close: Close clears m_initialized, and after that Init may run again.
    if (m_initialized)
        ECHOSOUNDER_FATAL_ERROR("Operation Control initialized twice");
    m_initialized = true;
    OpenKeys();
    // Both blocks go back to defaults first, so the state file and then the registry are laid over
    // them.
    m_normal = Settings{};
    m_replay = Settings{};
    ReadState();
    // With no installation object, or one that reports no transceivers, the replay block goes in
    // force; otherwise the normal block does, and its existing displays are named to the host.
    const int installed = m_context.installation ? m_context.installation->GetTransceiverCount() : 0;
    if (installed > 0) {
        PutInForce(m_normal, CEchoSounder::kNormal);
        NameExternalDepthSources(m_normal.displays);
    } else {
        PutInForce(m_replay, CEchoSounder::kReplay);
    }
}

void COperationControl::ReadState()
{
    // Without the file (a new data root, a wiped folder, an imported
    // registry) the registry still holds the operator's settings: skipping
    // it would let the next save overwrite them with defaults.
    if (std::ifstream in(GetStateFileName(), std::ios::binary); in) {
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file of another size is not this record: the registry still
        // holds every value, so only the file is passed over.
        Settings block = m_normal;
        if (ParseRecord(bytes, block)) {
            // The file's values reach m_inForce here; the registry values read below go into
            // m_normal and m_replay only, and reach m_inForce at the next PutInForce.
            m_normal = block;
            m_inForce = m_normal;
        }
    }
    m_sequenceFileFlag = 0;
    // The registry is read after the file, so for a value that both hold, the registry's wins in
    // m_normal.
    ReadSettings(m_keyNormal, m_normal);
    ReadSettings(m_keyReplay, m_replay);
}

void COperationControl::WriteState()
{
    // A state file that cannot be written is reported; the registry copy is
    // written all the same, so the settings of this run survive it.
    WriteStateFile();
    // Only the normal block has a file record; the replay block is kept in the registry alone.
    WriteSettings(m_keyNormal, m_normal);
    WriteSettings(m_keyReplay, m_replay);
}

bool COperationControl::WriteStateFile()
{
    const std::vector<unsigned char> record = BuildRecord(m_normal);
    const std::string name = GetStateFileName();
    // The record is written to a .new file that is then renamed over the old one, so a failed
    // write leaves the previous state file as it was.
    const std::string temporary = name + ".new";
    // What cannot be written is not written, but the operator hears of it:
    // the settings of this run are lost otherwise without a word.
    {
        // errno is cleared so that the report carries the open's own error and not one left over
        // from earlier.
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            CStateFileReport::NotSaved(temporary, errno);
            return false;
        }
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
        // Closing flushes the data; a write or flush error shows only in the stream state checked
        // after close, and the partial file is then removed.
        out.close();
        if (!out) {
            const int error = errno;
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            CStateFileReport::NotSaved(temporary, error);
            return false;
        }
    }
    std::error_code ec;
    // A failed rename is reported against the final name with its own error code.
    std::filesystem::rename(temporary, name, ec);
    if (ec) {
        CStateFileReport::NotSaved(name, ec.value());
        return false;
    }
    if (m_echoSounder)
        m_echoSounder->StopTransceivers();
    return true;
}

void COperationControl::PutInForce(const Settings& block, int mode)
{
    // m_inForce is a copy: later changes to m_normal or m_replay reach it only through another
    // PutInForce or a field-by-field update, as in ApplyOperationDialog.
    m_inForce = block;
    m_modeInForce = mode;
}

void COperationControl::NameExternalDepthSources(const std::array<ChannelDisplay, 8>& displays)
{
    // Only displays marked as existing are named, each by its index and short id.
    for (int n = 0; n < 8; ++n)
        if (displays[static_cast<std::size_t>(n)].bExists)
            m_host->NameExternalDepthSource(n, displays[static_cast<std::size_t>(n)].sShortChannelID);
}

void COperationControl::GetChannelDisplays(std::array<ChannelDisplay, 8>& out, int& arrangement, int& extra) const
{
    out = m_inForce.displays;
    arrangement = m_inForce.enumViewArrangement;
    // extra is always 0; the displays and the arrangement come from the settings in force.
    extra = 0;
}

std::string COperationControl::GetSettingsFolder() const
{
    const std::string p = Profile();
    // With m_trListPath D/ and the default empty profile the result is D/Settings/Default/, or
    // D/Settings/Default/Pinger/ when the simple pinger is on.
    std::string folder = CPaths::WithTrailingSeparator(m_trListPath) + "Settings/" + (p.empty() ? "Default" : p) + "/";
    if (m_inForce.SimplePinger)
        folder += "Pinger/";
    return folder;
}

// ---------------------------------------------------------------------------
// Posting

void COperationControl::PostCommand(UINT menuCommand)
{
    // Sent as a stop; when the command runs, ExecuteCommand re-posts a non-zero menuCommand as
    // WM_COMMAND once the sounder has been deleted.
    PostMessage(GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_STOP, static_cast<LPARAM>(menuCommand));
}

void COperationControl::PostCommand4002()
{
    // A held modifier cancels the power-off of this exit; StopAndExit checks the modifier again
    // when the command runs.
    if (m_host->ShiftOrSecondaryButtonHeld())
        m_powerOff = false;
    PostMessage(GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_STOP_AND_EXIT, 0);
}

void COperationControl::PostCommand4003()
{
    PostMessage(GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_CLOSE_SENSORS, 0);
}

void COperationControl::PostStartWithFiles(const CReplayFileList* list)
{
    std::unique_ptr<MessagePayload> payload;
    // The list is copied into the payload; with no list no payload travels, and the replay start
    // then ends with no sounder.
    if (list)
        payload = MakePayload<CReplayFileList>(*list);
    PostMessage(GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_START_REPLAY, 0, std::move(payload));
    PostMessage(GetMainWindow(), app::WM_ES_SHOWREPLAYBUTTONS, 0, 0);
}

void COperationControl::PostRestart()
{
    PostMessage(GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_START_NORMAL, 0);
    PostMessage(GetMainWindow(), app::WM_ES_HIDEREPLAYBUTTONS, 0, 0);
}

void COperationControl::PostCommand4006()
{
    PostMessage(GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_NEW_LAYOUT, 0);
}

void COperationControl::PostFactorySettings()
{
    PostMessage(GetMainWindow(), app::WM_ES_OPERATIONCOMMAND, app::OC_FACTORY_SETTINGS, 0);
}

// ---------------------------------------------------------------------------
// Queue and execution

LRESULT COperationControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Two steps: an operation command is queued, and the execute message that PostNext posts later
    // runs it.
    if (message == app::WM_ES_OPERATIONCOMMAND)
        QueueCommand(static_cast<UINT>(wParam), lParam, TakeCurrentMessagePayload());
    else if (message == app::WM_ES_EXECUTECOMMAND)
        ExecuteCommand(static_cast<UINT>(wParam), lParam);
    return 0;
}

void COperationControl::QueueCommand(UINT code, LPARAM parameter, std::unique_ptr<MessagePayload> payload)
{
    if (code < app::OC_STOP || code > app::OC_FACTORY_SETTINGS)
        ECHOSOUNDER_FATAL_ERROR("Illegal Operation Control Command (%d)", static_cast<int>(code));
    // Commands wait their turn here, in the order they came, instead of
    // being posted round again while one runs.
    m_queue.push_back(Pending{code, parameter, std::move(payload)});
    // While one command runs or waits, later ones are only queued; ExecuteCommand starts the next
    // one when it ends.
    if (!m_busy)
        StartNext();
}

void COperationControl::StartNext()
{
    if (m_queue.empty())
        return;
    // The control is busy from here until ExecuteCommand finishes; the documents are held and the
    // ping timer is stopped before the wait, so no new ping work starts during it.
    m_busy = true;
    if (m_echoSounder && m_echoSounder->GetDocuments())
        m_echoSounder->GetDocuments()->SetHold(true);
    m_host->StopPingTimer();
    // The command waits a moment on a timer, so that what is under way when
    // it comes (a document's update that the ping-data thread waits for, a
    // display tick already posted) is done before the command takes the
    // layout or the sounder; this thread goes on serving meanwhile. Without
    // a main window nothing is under way, and the command runs at once.
    if (GetMainWindow()) {
        m_waitTimer = SetTimer(0, m_waitTimer, kCommandWaitMs, [this](HWND, UINT, UINT_PTR, DWORD) { PostNext(); });
        // If no timer could be made, the command is posted at once below.
        if (m_waitTimer)
            return;
    }
    PostNext();
}

void COperationControl::PostNext()
{
    StopCommandWait();
    if (m_queue.empty())
        return;
    // The front entry stays in the queue; ExecuteCommand removes it, together with its payload,
    // when code and parameter match.
    const Pending& next = m_queue.front();
    if (!PostMessage(GetMainWindow(), app::WM_ES_EXECUTECOMMAND, next.code, next.parameter)) {
        // Without a main window the command runs here and now.
        ExecuteCommand(next.code, next.parameter);
    }
}

void COperationControl::StopCommandWait()
{
    if (m_waitTimer)
        KillTimer(0, m_waitTimer);
    m_waitTimer = 0;
}

void COperationControl::ExecuteCommand(UINT code, LPARAM parameter)
{
    if (code < app::OC_STOP || code > app::OC_DELETE_AND_RESTART)
        ECHOSOUNDER_FATAL_ERROR("Illegal Operation Control Command (%d)", static_cast<int>(code));
    std::unique_ptr<MessagePayload> payload;
    // A command that does not match the queue's front runs with no payload and leaves the queue as
    // it is.
    if (!m_queue.empty() && m_queue.front().code == code && m_queue.front().parameter == parameter) {
        payload = std::move(m_queue.front().payload);
        m_queue.pop_front();
    }
    m_busy = true;
    // Every command, OC_DELETE_LAYOUT included, first takes the layout away.
    DeleteLayout();
    switch (code) {
    case app::OC_STOP:
        DeleteEchoSounder();
        m_host->StatusBarModel(m_model);
        // The menu command given to PostCommand runs only after the sounder is gone.
        if (parameter != 0)
            PostMessage(GetMainWindow(), WM_COMMAND, static_cast<WPARAM>(parameter), 0);
        break;
    case app::OC_DELETE_LAYOUT:
        break;
    case app::OC_STOP_AND_EXIT:
        DeleteEchoSounder();
        StopAndExit();
        break;
    case app::OC_CLOSE_SENSORS:
        DeleteEchoSounder();
        m_host->CloseSensors();
        break;
    case app::OC_START_REPLAY: {
        DeleteEchoSounder();
        auto* typed = dynamic_cast<TypedPayload<CReplayFileList>*>(payload.get());
        // A missing or differently typed payload leaves m_replayFiles null, so CreateEchosounder
        // puts replay in force but makes no sounder.
        m_replayFiles = typed ? std::make_unique<CReplayFileList>(typed->value) : nullptr;
        CreateEchosounder(CEchoSounder::kReplay);
        NewLayout();
        break;
    }
    case app::OC_START_NORMAL:
        DeleteEchoSounder();
        CreateEchosounder(CEchoSounder::kNormal);
        NewLayout();
        break;
    case app::OC_NEW_LAYOUT:
        NewLayout();
        break;
    case app::OC_FACTORY_SETTINGS:
        DeleteEchoSounder();
        RestoreFactorySettings();
        // The restart is only posted, so it runs as a later command, after the user key below has
        // been written with the factory defaults.
        PostRestart();
        WriteSettings(m_keyUser, m_normal);
        break;
    case app::OC_DELETE_AND_RESTART:
        DeleteEchoSounder();
        PostRestart();
        break;
    }
    // The host hears of each command's end before the next queued one starts, so commands never
    // overlap.
    m_host->SounderChanged();
    m_busy = false;
    StartNext();
}

void COperationControl::DeleteLayout()
{
    // A dispatch running on a worker stops before its next document while
    // the frames go; the next layout lifts the hold when it stands.
    if (m_echoSounder && m_echoSounder->GetDocuments())
        m_echoSounder->GetDocuments()->SetHold(true);
    m_host->DeleteLayout();
}

void COperationControl::DeleteEchoSounder()
{
    // Not found any more before it goes, and no other thread still inside
    // WithRunningSounder when it does.
    {
        // The exclusive lock waits for every thread inside WithRunningSounder; once it is
        // released, new callers find null, so the reset below destroys a sounder that no thread
        // still uses through that path.
        std::unique_lock lock(m_runningAccess);
        m_running.store(nullptr, std::memory_order_release);
    }
    m_echoSounder.reset();
}

bool COperationControl::WithRunningSounder(const std::function<void(CEchoSounder&)>& f) const
{
    // The shared lock is held while f runs, so f must not lead to DeleteEchoSounder on this
    // thread, which would wait for this same lock.
    std::shared_lock lock(m_runningAccess);
    CEchoSounder* sounder = m_running.load(std::memory_order_acquire);
    if (!sounder)
        return false;
    f(*sounder);
    return true;
}

void COperationControl::StopAndExit()
{
    // Sensors close before the window is asked to close; power-off follows only when no modifier
    // is held at this moment and m_powerOff is still set.
    m_host->CloseSensors();
    PostMessage(GetMainWindow(), WM_CLOSE, 0, 0);
    if (m_host->ShiftOrSecondaryButtonHeld())
        m_powerOff = false;
    if (m_powerOff)
        m_host->PowerOff();
}

void COperationControl::CreateEchosounder(int mode)
{
    const std::string profile = Profile();
    // The empty default profile sends the title message without a name payload.
    if (profile.empty())
        PostMessage(GetMainWindow(), app::WM_ES_UPDATETITLE, 0, 0);
    else
        PostMessage(GetMainWindow(), app::WM_ES_UPDATETITLE, 0, 1, MakePayload<std::string>(profile));
    if (mode == CEchoSounder::kReplay)
        m_host->StatusBarStarting();
    const std::string folder = GetSettingsFolder();
    CPaths::CreateFolder(folder);
    m_host->SetSettingsFolder(folder);
    // The state is read again before each sounder, so settings changed in the registry or the file
    // since the last start take effect.
    ReadState();
    // Callers delete the old sounder before creating a new one; a sounder still present is fatal.
    if (m_echoSounder)
        ECHOSOUNDER_FATAL_ERROR("Echosounder already exists");

    if (mode == CEchoSounder::kReplay) {
        Settings block = m_replay;
        // Replay takes trigger and sequence from the normal block, and history saving as well when
        // the model does not save history in replay; for replay, the Create call below still
        // passes the internal trigger and sequence 0.
        block.enumNormalTrig = m_normal.enumNormalTrig;
        block.enumNormalSequence = m_normal.enumNormalSequence;
        if (!ModelRow(m_model).savesHistoryInReplay)
            block.bSaveHistory = m_normal.bSaveHistory;
        PutInForce(block, CEchoSounder::kReplay);
        // With no files the replay settings stay in force, but no sounder is made and MakeLayout
        // then does nothing.
        if (!m_replayFiles || m_replayFiles->IsEmpty())
            return;
    } else {
        PutInForce(m_normal, CEchoSounder::kNormal);
    }
    // For example, bSaveHistory 1 in replay on a model without savesHistoryInReplay gives false,
    // while in normal mode it gives true.
    const bool history =
        m_inForce.bSaveHistory && !(mode == CEchoSounder::kReplay && !ModelRow(m_model).savesHistoryInReplay);
    m_host->HistorySaving(history);
    m_host->EnableMessagePane(m_inForce.bSyncHistory != 0);

    std::string sequenceFile;
    if (mode == CEchoSounder::kNormal && ModelRow(m_model).sequenceFiles && m_sequenceFileFlag) {
        char name[32];
        // iSequence 3 gives Sequence03.raw in the settings folder.
        std::snprintf(name, sizeof name, "Sequence%02d.raw", m_inForce.iSequence);
        sequenceFile = folder + name;
    }

    CEchoSounder::Context context = m_context;
    // The context is a copy, so only this sounder sees the pinger fields taken from the settings
    // in force.
    context.simplePinger = m_inForce.SimplePinger != 0;
    context.simplePingerInterval = m_inForce.SimplePingerInterval;
    HKEY key = mode == CEchoSounder::kReplay ? m_keyOperationReplay : m_keyOperationNormal;
    auto sounder = std::make_unique<CEchoSounder>();
    // Times are passed as whole 100 ns counts, truncated: 0.25 s becomes 2,500,000.
    const bool started = sounder->Create({
        .context = context,
        .key = key,
        .mode = mode,
        .rateMode = m_inForce.enumSpeed,
        .files = m_replayFiles.get(),
        .trigger = mode == CEchoSounder::kReplay ? CEchoSounder::kTriggerInternal : m_inForce.enumNormalTrig,
        .sequence = mode == CEchoSounder::kReplay ? 0 : m_inForce.enumNormalSequence,
        .sequenceFile = sequenceFile,
        .hbx = m_inForce.HBX,
        // Interval mode keeps the interval in force from its first ping, not
        // only after the next Play or "Operation..." OK.
        .interval = static_cast<std::int64_t>(m_inForce.PingInterval * 1e7),
    });
    // On failure, or with no channels, the new sounder is destroyed when this function returns,
    // and m_echoSounder and m_running stay null.
    if (!started || sounder->GetChannelCount() == 0)
        return;
    m_echoSounder = std::move(sounder);
    // The sounder is published to other threads only after m_echoSounder owns it;
    // DeleteEchoSounder withdraws it in the reverse order.
    m_running.store(m_echoSounder.get(), std::memory_order_release);
    // The transceivers loaded their saved settings in Create, before its
    // workers started.
    if (mode == CEchoSounder::kNormal)
        m_host->StatusBarModel(m_model);
}

void COperationControl::NewLayout()
{
    m_host->ClearPendingNewLayout();
    MakeLayout();
    // The channel status window comes back with every layout (the command
    // that made it took it away).
    PostMessage(GetMainWindow(), app::WM_ES_SHOWCHANNELSTATUS, 0, 0);
}

void COperationControl::MakeLayout()
{
    if (!m_echoSounder)
        return;
    // Displays are kept per mode, in the block of the mode in force.
    Settings& block = m_modeInForce == CEchoSounder::kReplay ? m_replay : m_normal;
    const int count = m_echoSounder->GetChannelCount();
    bool matches = true;
    // The saved displays match only when each of the first count entries exists with its long id
    // equal to that channel's name and every later entry is absent; only eight are checked, so a
    // channel past the eighth gets no display.
    for (int n = 0; n < 8; ++n) {
        const ChannelDisplay& d = block.displays[static_cast<std::size_t>(n)];
        if (n < count) {
            const CChannel* c = m_echoSounder->GetChannel(n);
            matches = matches && d.bExists && c && d.sLongChannelID == c->GetChannelName();
        } else {
            matches = matches && !d.bExists;
        }
    }
    m_inForce.enumViewArrangement = block.enumViewArrangement;
    if (!matches) {
        // On a mismatch all eight entries are rebuilt: with two channels, displays 0 and 1 are
        // shown with their source and channel names and displays 2–7 are cleared; the rebuilt set
        // lands in the mode's block, so the next WriteState keeps it.
        for (int n = 0; n < 8; ++n) {
            ChannelDisplay& d = block.displays[static_cast<std::size_t>(n)];
            const CChannel* c = n < count ? m_echoSounder->GetChannel(n) : nullptr;
            if (c)
                d = ChannelDisplay{1, 1, c->GetSourceName(), c->GetChannelName()};
            else
                d = ChannelDisplay{};
        }
    }
    m_inForce.displays = block.displays;
    NameExternalDepthSources(m_inForce.displays);
    IPingDocuments* documents = m_echoSounder->GetDocuments();
    // The documents are held while the host builds the frames.
    if (documents)
        documents->SetHold(true);
    m_host->CreateLayout(m_inForce.displays, m_inForce.enumViewArrangement);
    // Lifted also when no layout could be made, so that a later one is fed.
    if (documents)
        documents->SetHold(false);
    m_host->ResetGeographicHistory();
}

void COperationControl::RestoreFactorySettings()
{
    // The saved settings of every object: files "Normal *.ser", "Replay *.ser"
    // and "User *.ser" of the settings folder, removed one by one.
    const std::string folder = GetSettingsFolder();
    CPaths::CreateFolder(folder);
    std::error_code ec;
    // On a listing error the loop sees no entries, and no file is removed.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The prefixes include the space: Normal Depth.ser is removed, while Normal.ser and Normal
        // Depth.txt are kept.
        const bool ours =
            (name.rfind("Normal ", 0) == 0 || name.rfind("Replay ", 0) == 0 || name.rfind("User ", 0) == 0) &&
            entry.path().extension() == ".ser";
        if (ours && entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
    }
    m_normal = Settings{};
    m_replay = Settings{};
    // The Operation keys are closed before their tree is deleted and made again empty; with no
    // root key they stay null.
    for (HKEY* k : {&m_keyOperationNormal, &m_keyOperationReplay, &m_keyOperation}) {
        if (*k)
            m_reg.CloseKey(*k);
        *k = nullptr;
    }
    if (m_root) {
        m_reg.DeleteKey(m_root, "Operation");
        m_keyOperation = m_reg.OpenKey(m_root, "Operation", TRUE);
        if (m_keyOperation) {
            m_keyOperationNormal = m_reg.OpenKey(m_keyOperation, "Normal", TRUE);
            m_keyOperationReplay = m_reg.OpenKey(m_keyOperation, "Replay", TRUE);
        }
    }
    // Defaults go in force in normal mode, and any replay files chosen earlier are dropped.
    PutInForce(m_normal, CEchoSounder::kNormal);
    NameExternalDepthSources(m_inForce.displays);
    m_sequenceFileFlag = 0;
    m_replayFiles.reset();
    m_host->FactoryDefaults();
}

void COperationControl::ForwardControl(int speed, DWORD trigger, int sequence, double intervalSeconds, int hbx)
{
    // m_inForce takes all five values; the mode's saved block takes speed, trigger and HBX only,
    // so sequence and interval stay with m_inForce alone.
    m_inForce.enumSpeed = speed;
    m_inForce.enumNormalTrig = trigger;
    m_inForce.enumNormalSequence = sequence;
    m_inForce.PingInterval = intervalSeconds;
    m_inForce.HBX = hbx;
    Settings& block = m_modeInForce == CEchoSounder::kReplay ? m_replay : m_normal;
    block.enumSpeed = speed;
    block.enumNormalTrig = trigger;
    block.HBX = hbx;
    // A running sounder gets the interval as 100 ns counts.
    if (m_echoSounder)
        m_echoSounder->SetMode(speed, trigger, sequence, static_cast<std::int64_t>(intervalSeconds * 1e7), hbx);
}

bool COperationControl::OnCommand(UINT id)
{
    switch (id) {
    case app::cmd::OPERATION:
        OnOperation();
        return true;
    case app::cmd::PLAY:
        // Play runs the in-force rate and interval with the internal trigger and no sequence;
        // Pause single-steps with the same interval, so a Play after it resumes that interval.
        if (m_echoSounder)
            m_echoSounder->SetMode(m_inForce.enumSpeed, CEchoSounder::kTriggerInternal, 0,
                                   static_cast<std::int64_t>(m_inForce.PingInterval * 1e7), m_inForce.HBX);
        return true;
    case app::cmd::PAUSE:
        if (m_echoSounder)
            m_echoSounder->SetMode(CEchoSounder::kSingleStep, CEchoSounder::kTriggerInternal, 0,
                                   static_cast<std::int64_t>(m_inForce.PingInterval * 1e7), m_inForce.HBX);
        return true;
    default:
        // Other ids are left to the caller.
        return false;
    }
}

SOperationDialogValues COperationControl::OperationDialogValues()
{
    SOperationDialogValues v;
    v.model = m_model;
    v.channelNames = m_host->InstalledChannelNames();
    v.installedChannels = static_cast<int>(v.channelNames.size());
    v.pingerAvailable = m_host->HasPingerMode();
    // With no installed channels the dialog shows replay, whatever mode runs.
    v.mode = v.installedChannels == 0 ? CEchoSounder::kReplay : GetMode();
    v.rate = m_inForce.enumSpeed;
    v.interval = m_inForce.PingInterval;
    // Any trigger other than internal shows as external.
    v.externalTrigger = m_inForce.enumNormalTrig != CEchoSounder::kTriggerInternal;
    v.history = m_inForce.bSaveHistory != 0;
    v.synchronise = m_inForce.bSyncHistory != 0;
    v.sequence = m_inForce.enumNormalSequence != 0;
    v.hbx = m_inForce.HBX != 0;
    v.simplePinger = m_inForce.SimplePinger != 0;
    v.simplePingerInterval = m_inForce.SimplePingerInterval;
    v.simplePingerPulseLength = m_inForce.SimplePingerPulselength;
    v.simplePingerSource = m_inForce.sSimplePingerLongChannelID;
    if (m_replayFiles)
        v.files = *m_replayFiles;
    v.changeSvp = m_host->GetEnvironmentUpdateFlag() != 0;
    return v;
}

void COperationControl::OnOperation()
{
    for (;;) {
        // Each round fills the dialog afresh from the settings in force.
        SOperationDialogValues values = OperationDialogValues();
        if (!m_host->RunOperationDialog(values))
            return;
        if (values.rate == CEchoSounder::kPinger) {
            // The dialog comes again until the pinger is found or the
            // operator cancels.
            if (!m_host->SynchronisePinger())
                continue;
        } else {
            // Any other rate turns pinger tracking off before the settings are applied.
            m_host->SetPingerActive(false);
        }
        ApplyOperationDialog(values);
        return;
    }
}

void COperationControl::ApplyOperationDialog(const SOperationDialogValues& v)
{
    // External trigger is the value one above kTriggerInternal.
    const DWORD trigger = CEchoSounder::kTriggerInternal + (v.externalTrigger ? 1 : 0);
    const int sequence = v.sequence ? 1 : 0;
    const bool replay = v.mode == CEchoSounder::kReplay;
    // Taken on OK only: Cancel of the dialog changes nothing.
    if (v.newFiles)
        m_host->SetEnvironmentUpdateFlag(v.changeSvp);
    Settings& block = replay ? m_replay : m_normal;
    // The pinger values are compared exactly; any difference means the sounder is made again.
    const bool samePinger = m_inForce.SimplePinger == (v.simplePinger ? 1 : 0) &&
                            m_inForce.SimplePingerInterval == v.simplePingerInterval &&
                            m_inForce.SimplePingerPulselength == v.simplePingerPulseLength &&
                            m_inForce.sSimplePingerLongChannelID == v.simplePingerSource;
    const auto copySimplePinger = [](const Settings& from, Settings& to) {
        to.SimplePinger = from.SimplePinger;
        to.SimplePingerInterval = from.SimplePingerInterval;
        to.SimplePingerPulselength = from.SimplePingerPulselength;
        to.sSimplePingerLongChannelID = from.sSimplePingerLongChannelID;
    };
    // Trigger and sequence go to the normal block even when replay is chosen, because
    // CreateEchosounder takes replay's trigger and sequence from there.
    m_normal.enumNormalTrig = trigger;
    m_normal.enumNormalSequence = sequence;
    block.enumSpeed = v.rate;
    block.PingInterval = v.interval;
    block.bSaveHistory = v.history ? 1 : 0;
    block.bSyncHistory = v.synchronise ? 1 : 0;
    block.HBX = v.hbx ? 1 : 0;

    // The dialog's message loop may have stopped or replaced the sounder:
    // what runs now decides.
    if (m_echoSounder && v.mode == m_modeInForce && !(replay && v.newFiles) && samePinger) {
        // The choices reach the running sounder without a restart only when it runs the chosen
        // mode, no new replay files are given and the pinger settings are unchanged.
        m_inForce.enumNormalTrig = trigger;
        m_inForce.enumNormalSequence = sequence;
        m_host->HistorySaving(v.history && !(replay && !ModelRow(m_model).savesHistoryInReplay));
        m_inForce.enumSpeed = v.rate;
        // Kept in force as well, so that "Play" after "Pause" goes on at the
        // interval chosen here.
        m_inForce.PingInterval = v.interval;
        m_inForce.bSaveHistory = block.bSaveHistory;
        m_inForce.bSyncHistory = block.bSyncHistory;
        m_inForce.HBX = block.HBX;
        // Replay always runs on the internal trigger with no sequence, whatever the dialog chose.
        m_echoSounder->SetMode(v.rate, replay ? CEchoSounder::kTriggerInternal : trigger, replay ? 0 : sequence,
                               static_cast<std::int64_t>(v.interval * 1e7), block.HBX);
        // The pinger settings are unchanged here, so this copies the values in force back into the
        // block.
        copySimplePinger(m_inForce, block);
    } else {
        m_inForce.SimplePinger = v.simplePinger ? 1 : 0;
        m_inForce.SimplePingerInterval = v.simplePingerInterval;
        m_inForce.SimplePingerPulselength = v.simplePingerPulseLength;
        // The source name is cut to 200 characters, the width of its field in the state record.
        m_inForce.sSimplePingerLongChannelID = v.simplePingerSource.substr(0, 200);
        copySimplePinger(m_inForce, block);
        // The state is saved before the restart, which reads it again in CreateEchosounder.
        WriteState();
        // Replay restarts with the dialog's files; without any, it ends with no sounder.
        if (replay)
            PostStartWithFiles(v.files ? &*v.files : nullptr);
        else
            PostRestart();
    }
    m_host->EnableMessagePane(m_inForce.bSyncHistory != 0);
}

std::string COperationControl::ProfileFromFolder(const std::string& settingsFolder, const std::string& chosen)
{
    // With settingsFolder D/Settings and chosen D/Settings/Deep/, the prefix is cut and the
    // slashes trimmed, giving Deep, while D/Settings/Default/ gives the empty default name. A
    // chosen folder outside settingsFolder keeps its whole path, trimmed of leading and trailing
    // slashes; only / counts as a separator.
    std::string base = settingsFolder;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::string name = chosen;
    if (name.compare(0, base.size(), base) == 0)
        name = name.substr(base.size());
    while (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    if (name == "Settings" || name == "Default")
        name.clear();
    return name;
}

std::string COperationControl::GetProfilesFolder() const
{
    // No trailing separator is added; ProfileFromFolder strips trailing slashes in any case.
    return CPaths::WithTrailingSeparator(m_trListPath) + "Settings";
}

void COperationControl::ApplyLayout(int arrangement, const std::array<bool, 8>& checked)
{
    Settings& block = m_modeInForce == CEchoSounder::kReplay ? m_replay : m_normal;
    block.enumViewArrangement = arrangement;
    for (std::size_t n = 0; n < block.displays.size(); ++n)
        block.displays[n].bShown = block.displays[n].bExists && checked[n] ? 1 : 0;
    // The new layout runs as a queued command, after the wait in StartNext.
    PostCommand4006();
}

void COperationControl::SelectUserProfile(const std::string& chosenFolder)
{
    // The state is saved first, while Profile() still names the old profile, because the registry
    // values are stored under the profile's subkey.
    WriteState();
    const std::string name = ProfileFromFolder(GetProfilesFolder(), chosenFolder);
    m_host->SetProfile(name);
    // The default profile is the empty name, and the title then names none.
    if (name.empty())
        PostMessage(GetMainWindow(), app::WM_ES_UPDATETITLE, 0, 0);
    else
        PostMessage(GetMainWindow(), app::WM_ES_UPDATETITLE, 0, 1, MakePayload<std::string>(name));
    // Goes through OC_STOP, which deletes the sounder and then posts RESTART_FROM_INSTALLATION as
    // WM_COMMAND.
    PostCommand(app::cmd::RESTART_FROM_INSTALLATION);
}
