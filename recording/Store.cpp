#include "recording/Store.h"

#include "base/EchosounderError.h"
#include "platform/FileTime.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/Socket.h"
#include "recording/ProductRecords.h"
#include "recording/StoreDialogController.h"
#include "recording/XtfRecords.h"
#include "serialcom/device/DepthTelegram.h"

#include <array>

namespace zv::recording {

CStore::CStore(IStoreSounder& sounder, IStoreEvents& events, IRawDataSink* rawData, const SStoreSettings& settings,
               std::string fixedFileName, SounderModel model, const IDepthTelegramSources& depthTelegramSources)
    : m_sounder(sounder),
      m_events(events),
      m_rawData(rawData),
      m_fixedName(std::move(fixedFileName)),
      m_model(model),
      m_depthTelegramSources(depthTelegramSources),
      m_settings(settings)
{
    if (!m_fixedName.empty()) {
        m_settings.saveRawData = 1;
        m_fixedRawOn = true;
    }
    if (m_settings.lineNumber > 9999)
        m_settings.lineNumber = 0;
    ReportState();
}

CStore::CStore(IStoreSounder& sounder, IStoreEvents& events, IRawDataSink* rawData, HKEY settingsParent,
               std::string fixedFileName, SounderModel model, const IDepthTelegramSources& depthTelegramSources)
    : CStore(sounder, events, rawData, LoadSettings(settingsParent, model, !fixedFileName.empty()), fixedFileName,
             model, depthTelegramSources)
{
    m_settingsParent = settingsParent;
}

SStoreSettings CStore::LoadSettings(HKEY parent, SounderModel model, bool fixedName)
{
    // Checked before anything is built, so a failed start leaves nothing half made.
    if (!parent)
        ECHOSOUNDER_FATAL_ERROR("Illegal Parameter(s): %d)", 0);
    return SStoreSettings::Load(parent, model, fixedName);
}

CStore::~CStore()
{
    CloseAllFiles();
    if (IsLogging())
        OnToggleLogging();
    if (!m_sounder.IsReplaying())
        SaveSettings();
}

void CStore::SaveSettings()
{
    // A fixed-name recorder runs on the sequence's settings and keeps none.
    if (!m_settingsParent || !m_fixedName.empty())
        return;
    if (!Settings().Save(m_settingsParent))
        m_events.Notify("The recording settings could not be saved");
}

// --- state -------------------------------------------------------------------

bool CStore::AnyKindOn(const SStoreSettings& s) const
{
    // The xtf product counts as a kind of its own: logging with it alone on
    // records it.
    return s.saveRawData || s.saveOutData || s.saveEchogramData || s.saveXyzData || s.txt || s.geoRef || s.saveXtfData;
}

CStore::STargets CStore::CurrentTargets() const
{
    const bool replay = m_sounder.IsReplaying();
    const int saveData = replay ? m_sounder.ReplaySaveDataOption() : 0;
    std::lock_guard lock(m_stateLock);
    STargets t;
    const bool logging = m_settings.lineActive && !replay;
    t.raw = m_settings.saveRawData && (m_fixedName.empty() ? logging : m_fixedRawOn);
    t.extract = replay && m_extractSwitch;
    t.out = m_fixedName.empty() && m_settings.saveOutData && (replay ? saveData != 0 : logging);
    t.udp = m_rawData && m_rawData->IsEnabled();
    // The side products: on while logging, or in a replay that saves data;
    // xtf in a replay whenever its switch is on. A sequence file records
    // nothing beside its raw file.
    const bool products = m_fixedName.empty() && (replay ? saveData != 0 : logging);
    t.txt = products && m_settings.txt;
    t.geo = products && m_settings.geoRef;
    t.dg = products && m_settings.saveEchogramData;
    t.xyz = products && m_settings.saveXyzData;
    t.xtf = m_fixedName.empty() && m_settings.saveXtfData && (replay || logging);
    return t;
}

bool CStore::IsReplayExtractOn() const
{
    std::lock_guard lock(m_stateLock);
    return m_extractSwitch;
}

bool CStore::IsLogging() const
{
    std::lock_guard lock(m_stateLock);
    return m_settings.lineActive != 0;
}

int CStore::GetMode() const
{
    std::lock_guard lock(m_stateLock);
    if (!m_fixedName.empty())
        return m_fixedRawOn ? 1 : 0;
    return m_settings.lineActive && AnyKindOn(m_settings) ? 1 : 0;
}

bool CStore::IsRecordingPing() const
{
    const STargets t = CurrentTargets();
    return t.raw || t.extract || t.out;
}

bool CStore::IsRecordingXtf() const
{
    return CurrentTargets().xtf;
}

SStoreSettings CStore::Settings() const
{
    std::lock_guard lock(m_stateLock);
    return m_settings;
}

void CStore::ApplySettings(const SStoreSettings& settings)
{
    std::unique_lock roundLock(m_roundLock);
    std::unique_lock lock(m_stateLock);
    // The line state belongs to the logging toggle, not to the dialog.
    const std::uint32_t active = m_settings.lineActive;
    // A new folder may take the files: a failure there is news again.
    if (settings.filePath != m_settings.filePath)
        for (CStoreTarget* target : {&m_raw, &m_extract, &m_geo, &m_out, &m_xyz, &m_dg, &m_txt, &m_xtf})
            target->ForgetCreateFailure();
    m_settings = settings;
    m_settings.lineActive = active;
    if (m_settings.lineNumber > 9999)
        m_settings.lineNumber = 0;
    lock.unlock();
    roundLock.unlock();
    SaveSettings();
}

void CStore::OnStore(const std::function<CStore*()>& recorder, const std::array<SStoreDialogValues::SSlot, 4>& channels,
                     const std::function<bool(SStoreDialogValues&)>& runDialog,
                     const std::function<bool(const std::string& text)>& askRetry)
{
    CStoreDialogController(recorder, channels).Store(runDialog, askRetry);
}

void CStore::OnEchogramStorage(const std::function<CStore*()>& recorder,
                               const std::array<SStoreDialogValues::SSlot, 4>& channels,
                               const std::function<bool(SStoreEchogramValues&)>& runDialog)
{
    CStoreDialogController(recorder, channels).EchogramStorage(runDialog);
}

SStoreEchogramValues CStore::EchogramValues(const std::array<SStoreDialogValues::SSlot, 4>& channels) const
{
    return SStoreEchogramValues::From(Settings(), m_sounder.IsReplaying(), channels);
}

void CStore::EditEchogramSettings(const SStoreEchogramValues& values)
{
    {
        std::lock_guard lock(m_stateLock);
        m_settings = values.Apply(m_settings);
    }
    // A replay's settings are the recording's business, not the operator's.
    if (!m_sounder.IsReplaying())
        SaveSettings();
}

SStoreDialogValues CStore::StoreDialogValues(const std::array<SStoreDialogValues::SSlot, 4>& channels)
{
    double rawMb = 0.0;
    {
        std::lock_guard lock(m_rawLock);
        const std::int64_t size = m_raw.IsOpen() ? m_raw.Size() : 0;
        if (size > 0)
            rawMb = double(size) / 1048576.0;
    }
    const SStoreSettings current = Settings();
    const bool locked = m_sounder.IsReplaying() || current.lineActive != 0;
    return SStoreDialogValues::From(current, locked, rawMb, channels);
}

bool CStore::ApplyStoreDialog(const SStoreDialogValues& values, bool keepFolder, std::string& why)
{
    SStoreSettings result;
    if (!CStoreDialogController::Result(Settings(), values, m_sounder.IsReplaying(), keepFolder, result, why))
        return false;
    ApplySettings(result);
    if (!IsLogging())
        ReportState();
    return true;
}

void CStore::ReportState()
{
    bool active;
    int line;
    {
        std::lock_guard lock(m_stateLock);
        active = m_settings.lineActive && AnyKindOn(m_settings);
        line = int(m_settings.lineNumber);
    }
    m_events.RecordingState(active, line);
}

// --- names -------------------------------------------------------------------

std::string CStore::GetFilePath() const
{
    std::lock_guard lock(m_stateLock);
    return m_currentPath;
}

std::string CStore::GetFileName(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string CStore::RecordingFolder() const
{
    std::string folder;
    {
        std::lock_guard lock(m_stateLock);
        folder = m_settings.filePath;
    }
    if (folder.empty())
        folder = SStoreSettings::DefaultFolder(m_model);
    return CPaths::WithTrailingSeparator(CPaths::MapWindowsPath(folder));
}

SYSTEMTIME CStore::Now() const
{
    bool local;
    {
        std::lock_guard lock(m_stateLock);
        local = m_settings.localTime != 0;
    }
    SYSTEMTIME st;
    const std::uint64_t now = CFileTime::Now();
    if (!(local ? CFileTime::ToLocalSystemTime(now, st) : CFileTime::ToSystemTime(now, st)))
        CFileTime::ToSystemTime(now, st);
    return st;
}

std::string CStore::MakeFileName(const std::string& extension) const
{
    std::uint32_t line;
    {
        std::lock_guard lock(m_stateLock);
        line = m_settings.lineNumber;
    }
    const SYSTEMTIME st = Now();
    std::string name = CNumberText::Format("L%04u-D%04u%02u%02u-T%02u%02u%02u-", unsigned(line), unsigned(st.wYear),
                                           unsigned(st.wMonth), unsigned(st.wDay), unsigned(st.wHour),
                                           unsigned(st.wMinute), unsigned(st.wSecond)) +
                       m_sounder.ProgramName();
    return name + FrequencySuffix(extension);
}

std::string CStore::FrequencySuffix(const std::string& extension) const
{
    bool on[4] = {};
    {
        std::lock_guard lock(m_stateLock);
        const std::uint32_t* switches = extension == "out"   ? m_settings.out.data()
                                        : extension == "xyz" ? m_settings.xyz.data()
                                        : extension == "dg"  ? m_settings.echogram.data()
                                                             : nullptr;
        if (!switches)
            return {};
        for (int i = 0; i < 4; ++i)
            on[i] = switches[i] != 0;
    }
    std::string suffix;
    for (std::size_t i = 0; i < 4 && i < m_sounder.ChannelCount(); ++i) {
        SProductChannel ch;
        if (on[i] && m_sounder.GetProductChannel(i, ch)) {
            int khz = 0;
            CNumberText::TruncateToInt(ch.frequency / 1000.0, khz);
            suffix += CNumberText::Format("-%d", khz);
        }
    }
    return suffix;
}

std::string CStore::TimeOfDayText() const
{
    const SYSTEMTIME st = Now();
    return CNumberText::Format("%02u%02u%02u", unsigned(st.wHour), unsigned(st.wMinute), unsigned(st.wSecond));
}

SConfiguration CStore::BuildConfiguration(const std::string& fileName, const std::string& lineText) const
{
    SConfiguration c;
    c.time = CFileTime::Now();
    c.fileName = fileName;
    c.lineText = lineText;
    c.programName = m_sounder.ProgramName();
    m_sounder.MotionOffsets(c.motionX, c.motionY, c.motionZ);
    const std::size_t n = m_sounder.ChannelCount();
    for (std::size_t i = 0; i < n && i < kConMaxChannels; ++i) {
        SConfigChannel ch;
        if (!m_sounder.GetConfigChannel(i, ch))
            ch = SConfigChannel{};
        c.channels.push_back(ch);
    }
    return c;
}

// --- files -------------------------------------------------------------------

std::array<bool, 4> CStore::OutSwitches() const
{
    std::array<bool, 4> on;
    std::lock_guard lock(m_stateLock);
    for (std::size_t i = 0; i < on.size(); ++i)
        on[i] = m_settings.out[i] != 0;
    return on;
}

void CStore::TargetName(EKind kind, std::string& folder, std::string& stem) const
{
    folder = RecordingFolder();
    if (kind != EKind::Raw || m_fixedName.empty()) {
        stem = MakeFileName(kind == EKind::Out ? "out" : "raw");
        return;
    }
    const std::string mapped = CPaths::MapWindowsPath(m_fixedName);
    const auto slash = mapped.find_last_of('/');
    if (slash != std::string::npos) {
        folder = mapped.substr(0, slash + 1);
        stem = mapped.substr(slash + 1);
    } else {
        stem = mapped;
    }
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".raw") == 0)
        stem.resize(stem.size() - 4);
}

bool CStore::OpenTarget(CStoreTarget& file, EKind kind)
{
    file.Close();
    std::string folder, stem;
    TargetName(kind, folder, stem);
    if (!file.Create(folder, stem, kind == EKind::Out ? "out" : "raw"))
        return false;
    WriteConfiguration(file, kind);
    // The UDP copy's receiver learns the configuration again with every raw
    // or out file, ahead of the copy's next datagram.
    if (kind != EKind::Extract)
        m_udpConfigDue = true;
    if (kind == EKind::Raw) {
        {
            std::lock_guard lock(m_stateLock);
            m_currentPath = file.Path();
        }
        m_startSent = true;
        m_events.SendLogLine("START, " + TimeOfDayText() + "," + file.Path());
    }
    return true;
}

void CStore::WriteConfiguration(CStoreTarget& file, EKind kind)
{
    std::string lineText;
    if (m_fixedName.empty() || kind != EKind::Raw) {
        std::lock_guard lock(m_stateLock);
        lineText = CNumberText::Format("L%04u", unsigned(m_settings.lineNumber));
    }
    const SConfiguration config = BuildConfiguration(GetFileName(file.Path()), lineText);
    const std::array<bool, 4> outSwitch = OutSwitches();
    const CFramedDatagram con = CDatagramWriter::BuildConfiguration(
        config, kind == EKind::Out ? CDatagramWriter::EChannels::Out : CDatagramWriter::EChannels::All,
        outSwitch.data());
    // A fresh file may fail again; its first write error is told anew.
    m_failures.NewFile();
    file.Write(con.Framed());
    file.WriteHeld();
}

bool CStore::CollectSyncHandles(std::vector<CFileSyncer::SHandle>& due)
{
    // Taken under the locks, synced outside them, so the writers go on
    // while the syncer waits for the disk.
    bool open = false;
    const auto under = [&due, &open](std::mutex& lock, std::initializer_list<CStoreTarget*> targets) {
        std::lock_guard guard(lock);
        for (CStoreTarget* target : targets)
            open = target->CollectSync(due) || open;
    };
    under(m_rawLock, {&m_raw, &m_extract, &m_geo});
    under(m_outLock, {&m_out});
    under(m_xyzLock, {&m_xyz});
    under(m_echogramLock, {&m_dg});
    under(m_txtLock, {&m_txt});
    under(m_xtfLock, {&m_xtf});
    return open;
}

void CStore::Synced(int error, const std::string& path)
{
    if (error)
        m_failures.Report(error, path);
    else
        ++m_synced;
}

bool CStore::RollOverIfFull()
{
    std::uint32_t maxSize;
    {
        std::lock_guard lock(m_stateLock);
        maxSize = m_settings.maxFileSize;
    }
    switch (m_raw.Fill(maxSize)) {
    case CStoreTarget::EFill::Unknown:
        return false;
    case CStoreTarget::EFill::Room:
        return true;
    case CStoreTarget::EFill::Full:
        break;
    }
    if (!m_fixedName.empty()) {
        m_events.SendLogLine("STOP, " + TimeOfDayText() + "," + m_raw.Path());
        m_startSent = false;
        {
            std::lock_guard lock(m_stateLock);
            m_fixedRawOn = false;
        }
        m_raw.Close();
        m_events.RaiseAlarm(kTextFileRecordFull);
        return false;
    }
    m_events.PostStatusMessage(kTextFileMaxSize);
    return OpenTarget(m_raw, EKind::Raw);
}

void CStore::WritePing(const CPingRound& round)
{
    std::lock_guard roundLock(m_roundLock);
    FollowReplayFile();
    const STargets t = CurrentTargets();
    if (t.raw || t.extract || t.udp)
        WriteSampleDatagrams(t, round);
    if (t.out)
        WriteDepthDatagram(round);
    if (t.dg)
        WriteEchogramStorage(round);
    if (t.xyz)
        WriteXyzLines(round);
    if (t.txt)
        WriteTxtDepthLines(round);
}

void CStore::WriteSampleDatagrams(const STargets& t, const CPingRound& round)
{
    const std::size_t n = m_sounder.ChannelCount();
    while (m_sampleFrames.size() < n)
        m_sampleFrames.emplace_back();
    if (t.udp && m_pingBuffers.size() < n)
        m_pingBuffers.resize(n);
    m_pingPieces.clear();
    for (std::size_t i = 0; i < n; ++i) {
        // A channel that took no ping of the round holds its last one.
        SSampleData data;
        if (!round.Pinged(int(i)) || !m_sounder.GetPingChannel(i, data))
            continue;
        data.header.channel = std::uint16_t(i + 1);
        // The files take the samples from where the sounder holds them;
        // the UDP copy takes each body in one piece.
        const std::size_t k = m_pingPieces.size();
        m_sampleFrames[k].Set(data);
        m_pingPieces.push_back(m_sampleFrames[k].Pieces());
        if (t.udp)
            CDatagramWriter::BuildSample(data, m_pingBuffers[k]);
    }
    const std::size_t built = m_pingPieces.size();
    {
        std::lock_guard lock(m_rawLock);
        // Asked again under the lock: recording may have been switched
        // off (and its files closed) since this ping began, and a file
        // opened now would stay open after the switch.
        const STargets now = CurrentTargets();
        bool raw = now.raw;
        if (raw && !m_raw.IsOpen())
            raw = OpenTarget(m_raw, EKind::Raw);
        else if (raw)
            raw = RollOverIfFull();
        const bool extract = now.extract && (m_extract.IsOpen() || OpenTarget(m_extract, EKind::Extract));
        // The ping goes to each file in one write: the page cache takes
        // a large write in large folios, at a fraction of the kernel's
        // cost per byte of the same bytes in a write per datagram.
        if (raw)
            m_raw.Write(m_pingPieces);
        if (extract)
            m_extract.Write(m_pingPieces);
    }
    if (t.udp)
        for (std::size_t i = 0; i < built; ++i)
            SendUdp(m_pingBuffers[i].Body());
}

void CStore::WriteDepthDatagram(const CPingRound& round)
{
    const std::array<bool, 4> outSwitch = OutSwitches();
    std::vector<SDepthEntry> entries;
    const std::size_t n = m_sounder.ChannelCount();
    for (std::size_t i = 0; i < n && i < kDepMaxEntries; ++i) {
        SDepthEntry e;
        if (i < 4 && outSwitch[i])
            entries.push_back(RoundDepth(round, i, e) ? e : SDepthEntry{});
    }
    const CFramedDatagram dep = CDatagramWriter::BuildDepth(entries, round.GetTime());
    std::lock_guard lock(m_outLock);
    if (CurrentTargets().out && (m_out.IsOpen() || OpenTarget(m_out, EKind::Out)))
        m_out.Write(dep.Framed());
}

bool CStore::RoundDepth(const CPingRound& round, std::size_t channel, SDepthEntry& out)
{
    out = SDepthEntry{};
    if (!round.Pinged(int(channel)))
        return channel < m_sounder.ChannelCount();
    return m_sounder.GetChannelDepth(channel, out);
}

void CStore::SendConfigurationIfDue()
{
    if (!m_udpConfigDue.exchange(false))
        return;
    const CFramedDatagram con =
        CDatagramWriter::BuildConfiguration(BuildConfiguration("DUMMY", "DUMMY"), CDatagramWriter::EChannels::All);
    if (!m_rawData->Send(con.Body()))
        ++m_udpFailed;
}

void CStore::SendUdp(std::span<const std::uint8_t> body)
{
    std::lock_guard lock(m_udpLock);
    if (!m_rawData || !m_rawData->IsEnabled())
        return;
    SendConfigurationIfDue();
    if (body.size() > CSocket::kMaxUdpPayload) {
        // One datagram cannot carry it; say so once and keep count.
        if (m_udpOversize++ == 0)
            m_events.PostStatusMessage(kTextUdpTooLarge);
        return;
    }
    if (!m_rawData->Send(body))
        ++m_udpFailed;
}

void CStore::WriteConfigurationToUdp()
{
    if (!m_rawData || !m_rawData->IsEnabled())
        return;
    m_udpConfigDue = true;
    std::lock_guard lock(m_udpLock);
    SendConfigurationIfDue();
}

void CStore::WriteNmeaToFiles(const std::string& sentence, FileTime received)
{
    FollowReplayFile();
    const STargets t = WriteSentenceDatagram(sentence, received);
    if (t.xyz) {
        std::lock_guard lock(m_xyzLock);
        if (CurrentTargets().xyz)
            m_createXyz.ParseSentence(sentence, received);
    }
    if (t.txt) {
        std::lock_guard lock(m_txtLock);
        if (CurrentTargets().txt && (m_txt.IsOpen() || OpenProduct(m_txt, "txt")))
            m_txt.WriteText(CProductRecords::TxtSentenceLine(sentence));
    }
    // Only the first ping opens the xtf file.
    std::array<std::uint8_t, CXtfRecords::kNavigationSize> navigation;
    if (t.xtf && CXtfRecords::BuildNavigationRecord(sentence, received, navigation)) {
        std::lock_guard lock(m_xtfLock);
        if (CurrentTargets().xtf && m_xtf.IsOpen())
            m_xtf.Write(navigation);
    }
}

void CStore::WriteNmeaDatagram(const std::string& sentence, FileTime received)
{
    FollowReplayFile();
    WriteSentenceDatagram(sentence, received);
}

CStore::STargets CStore::WriteSentenceDatagram(const std::string& sentence, FileTime received)
{
    const CFramedDatagram d = CDatagramWriter::BuildText(kTypeNME0, sentence, received);
    const STargets t = CurrentTargets();
    m_datagrams.Write(EStoreDatagram::Sentence, d, t.Datagrams());
    return t;
}

void CStore::WriteDepthTelegram(const DepthReport& r)
{
    if (r.ChannelId < 0)
        return;
    {
        std::lock_guard lock(m_stateLock);
        if (!m_settings.addNmeaDepth || static_cast<std::size_t>(r.ChannelId) != m_settings.nmeaChannel)
            return;
    }
    const STargets t = CurrentTargets();
    if (!CStoreDatagramWriter::Takes(EStoreDatagram::DepthTelegram, t.Datagrams()))
        return;
    // "$SDDPT,12.30,5.30*hh": the depth below the transducer, then the
    // transducer depth and heave.
    const std::string telegram = FormatDepthTelegram(m_depthTelegramSources, kDepthTelegramDPT, 1, r.ChannelId,
                                                     r.PingTime, r.Depth, r.DraughtAndOffset, r.BottomLevel, r.Heave);
    ++m_depthTelegramsFormatted;
    if (telegram.empty())
        return;
    m_datagrams.Write(EStoreDatagram::DepthTelegram, CDatagramWriter::BuildText(kTypeNME0, telegram, r.PingTime),
                      t.Datagrams());
}

void CStore::WriteAnnotationDatagram(const std::string& text, FileTime time)
{
    FollowReplayFile();
    m_datagrams.Write(EStoreDatagram::Annotation, CDatagramWriter::BuildText(kTypeTAG0, text, time),
                      CurrentTargets().Datagrams());
}

void CStore::WriteSvpToFiles(const std::string& text, FileTime time, std::uint32_t kind)
{
    FollowReplayFile();
    m_datagrams.Write(EStoreDatagram::Profile, CDatagramWriter::BuildProfile(text, time, kind),
                      CurrentTargets().Datagrams());
}

// --- commands ----------------------------------------------------------------

bool CStore::OnCommand(unsigned id)
{
    switch (id) {
    case app::cmd::RECORD_TOGGLE:
        OnToggleLogging();
        return true;
    case app::cmd::REPLAY_FILE_OPENED:
        OnReplayFileOpened();
        return true;
    case app::cmd::CLOSE_REPLAY_FILES:
        OnCloseReplayFiles();
        return true;
    case app::cmd::REPLAY_EXTRACT:
        OnToggleReplayExtract();
        return true;
    default:
        return false;
    }
}

void CStore::SendStopLine()
{
    // Only after a START, so the network output sees the two in pairs.
    if (!m_startSent)
        return;
    m_startSent = false;
    m_events.SendLogLine("STOP, " + TimeOfDayText() + "," + GetFilePath());
}

void CStore::CloseAllFiles()
{
    {
        std::lock_guard lock(m_rawLock);
        m_raw.Close();
        m_extract.Close();
        m_geo.Close();
        SendStopLine();
    }
    {
        std::lock_guard lock(m_outLock);
        m_out.Close();
    }
    CloseProducts();
}

void CStore::OnToggleLogging()
{
    if (m_sounder.IsReplaying())
        return;
    std::unique_lock roundLock(m_roundLock);
    bool nowActive;
    {
        std::lock_guard lock(m_stateLock);
        if (!AnyKindOn(m_settings))
            return;
        nowActive = !m_settings.lineActive;
        m_settings.lineActive = nowActive ? 1 : 0;
        if (!nowActive) {
            if (m_settings.lineIncrease)
                m_settings.lineNumber = m_settings.lineNumber >= 9999 ? 0 : m_settings.lineNumber + 1;
            else
                m_settings.lineNumber = m_settings.lineNumber == 0 ? 9999 : m_settings.lineNumber - 1;
        }
    }
    if (!nowActive) {
        CloseAllFiles();
        // What was held for a line that saw no ping is not the next line's.
        {
            std::lock_guard lock(m_rawLock);
            m_extract.ClearHeld();
        }
        {
            std::lock_guard lock(m_outLock);
            m_out.ClearHeld();
        }
    }
    roundLock.unlock();
    if (nowActive)
        m_events.LoggingStarted();
    else
        m_events.LoggingStopped();
    SaveSettings();
    ReportState();
}

void CStore::OnReplayFileOpened()
{
    std::string folder, name, t1, t2;
    m_sounder.GetReplayNames(folder, name, t1, t2);
    // The recorder follows a replayed file from its first record on; the
    // replay's own notice of that file comes later, and must not cut the
    // products its records have opened.
    if (!name.empty() && IsReplayFile(folder, name, t1, t2))
        return;
    SwitchReplayFile(folder, name, t1, t2);
}

void CStore::FollowReplayFile()
{
    // The replay's notice of a file it has opened reaches the recorder on
    // the user-interface thread, pings later; by then the new file's first
    // pings and records would be in the old file's products. The replay
    // opens a file only between pings, so the names it shows now are those
    // of what is being written.
    if (!m_sounder.IsReplaying())
        return;
    std::string folder, name, t1, t2;
    m_sounder.GetReplayNames(folder, name, t1, t2);
    if (name.empty() || IsReplayFile(folder, name, t1, t2))
        return;
    SwitchReplayFile(folder, name, t1, t2);
}

void CStore::SwitchReplayFile(const std::string& folder, const std::string& name, const std::string& t1,
                              const std::string& t2)
{
    ReplaySwitchDecided();
    // The replay's notice and a record of the new file may both decide to
    // switch. One switch at a time, and the later one finds the switch made:
    // a second close would cut off the products the new file's records have
    // opened meanwhile, and the rest of each would go to a second file. A
    // record that meets a switch waits for it, so nothing of the new file
    // reaches the old file's products.
    std::lock_guard switching(m_switchLock);
    if (!name.empty() && IsReplayFile(folder, name, t1, t2))
        return;
    // No product may open under the new name before the files of the old
    // one are closed. Without a name, the products skip their records
    // meanwhile.
    {
        std::lock_guard lock(m_stateLock);
        m_replayFolder.clear();
        m_replayName.clear();
    }
    CloseAllFiles();
    {
        std::lock_guard lock(m_stateLock);
        m_replayFolder = folder;
        m_replayName = name;
        m_replayText1 = t1;
        m_replayText2 = t2;
    }
}

bool CStore::IsReplayFile(const std::string& folder, const std::string& name, const std::string& t1,
                          const std::string& t2) const
{
    std::lock_guard lock(m_stateLock);
    return folder == m_replayFolder && name == m_replayName && t1 == m_replayText1 && t2 == m_replayText2;
}

void CStore::OnCloseReplayFiles()
{
    // The raw file and the geo file stay open.
    {
        std::lock_guard lock(m_outLock);
        m_out.Close();
    }
    {
        std::lock_guard lock(m_rawLock);
        m_extract.Close();
    }
    CloseProducts();
}

void CStore::OnToggleReplayExtract()
{
    bool on;
    {
        std::lock_guard lock(m_stateLock);
        on = m_extractSwitch = !m_extractSwitch;
    }
    if (!on) {
        std::lock_guard lock(m_rawLock);
        m_extract.Close();
        m_extract.ClearHeld();
    }
}

}  // namespace zv::recording
