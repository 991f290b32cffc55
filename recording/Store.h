// The recorder: raw files of sample datagrams for replay (rolled over at a
// maximum size), out files of depth datagrams, the replay extract, and the
// copy of the datagram stream to the raw-data output over UDP; survey line
// numbering and the START and STOP lines. Beside them the side products,
// each in a file of its own opened on first need: xyz lines of positioned
// depths, the txt file (sentences and depth lines), the geo file (object
// positions), the dg file (echogram storage) and the xtf sonar file.
//
// Threads: pings arrive on the ping-data thread, sentences and profiles on
// sensor reader threads, annotations and commands on the user-interface
// thread. Each file is written only under its lock, held for the open check,
// the open and the whole datagram, so datagrams never interleave. No call
// waits for the operator: a name that exists already gets a unique suffix
// instead of a question, and notices go out through IStoreEvents::Notify,
// which must not block.
//
// Durability: a thread of the recorder's own syncs the open files once a
// second (kSyncInterval), and a file at once when it is closed or rolled
// over, so a power cut loses at most about the last second of a recording
// while the ping-data thread never waits for the disk. Deleting the
// recorder waits until everything is on the disk.
#pragma once

#include "base/AppIds.h"
#include "platform/FileTime.h"
#include "recording/CreateXyz.h"
#include "recording/DatagramFile.h"
#include "recording/DatagramWriter.h"
#include "recording/FileSyncer.h"
#include "recording/SampleFrame.h"
#include "recording/StoreDatagramWriter.h"
#include "recording/StoreDialogValues.h"
#include "recording/StoreEchogramValues.h"
#include "recording/StoreInterfaces.h"
#include "recording/StoreSettings.h"
#include "recording/StoreTarget.h"
#include "recording/StoreWriteFailures.h"
#include "sensors/DepthReport.h"
#include "serialcom/device/DepthTelegramSources.h"
#include "sounder/PingRound.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::recording {

constexpr std::chrono::milliseconds kSyncInterval{1000};

class CStore
{
public:
    // A non-empty fixed name records one raw file under that name (sequence
    // recording) with raw recording on and nothing else. depthTelegramSources:
    // what the depth telegrams it stores are formatted with (it outlives the
    // store).
    CStore(IStoreSounder& sounder, IStoreEvents& events, IRawDataSink* rawData, const SStoreSettings& settings,
           std::string fixedFileName = {}, SounderModel model = SounderModel::QY210,
           const IDepthTelegramSources& depthTelegramSources = NoDepthTelegramSources());
    // Settings kept under settingsParent\"Store" (read now, written back on
    // every change and at the end); a null key is a fatal error.
    CStore(IStoreSounder& sounder, IStoreEvents& events, IRawDataSink* rawData, HKEY settingsParent,
           std::string fixedFileName = {}, SounderModel model = SounderModel::QY210,
           const IDepthTelegramSources& depthTelegramSources = NoDepthTelegramSources());
    virtual ~CStore();
    CStore(const CStore&) = delete;
    CStore& operator=(const CStore&) = delete;

    // Per round in which a ping was made, on the ping-data thread: sample
    // datagrams to the raw file, the replay extract and the UDP copy; the
    // depth datagram to the out file; then the echogram storage records, the
    // xyz lines and the txt depth lines. The channels that took a ping of
    // the round are written; what lists every channel gives the others no
    // depth. Every product carries the round's time.
    void WritePing(const CPingRound& round);
    // After the documents have taken the round, on the ping-data thread: a
    // ping record when every listed channel took a ping of it.
    void WriteXtfPing(const CPingRound& round);
    // A received sentence: to every open datagram file and the UDP copy, to
    // the xyz builder, as a txt line and as an xtf navigation record.
    void WriteNmeaToFiles(const std::string& sentence, FileTime received);
    // A sentence the telegram decoder did not take: only the datagram, to
    // every open file and the UDP copy.
    void WriteNmeaDatagram(const std::string& sentence, FileTime received);
    // An object position line (tag, time text and text) for the geo file.
    void WriteGeoLine(const std::string& line);
    // The height the xyz lines are given less (the antenna height, m).
    void SetHeaderValue(double antennaHeight);
    // A channel's depth as a "$SDDPT" telegram: stored as a sentence when
    // AddNMEADepth is on and the report's channel is NMEAChannel. Formatted
    // only when the extract, the raw file or the UDP copy takes it.
    void WriteDepthTelegram(const DepthReport& report);
    // How many depth telegrams it has formatted so far (diagnostics).
    std::uint64_t DepthTelegramsFormatted() const { return m_depthTelegramsFormatted.load(); }
    void WriteAnnotationDatagram(const std::string& text, FileTime time);
    // kind: 0 ordinary profile, 3 the real-time profile.
    void WriteSvpToFiles(const std::string& text, FileTime time, std::uint32_t kind);
    // The configuration with "DUMMY" texts, for the raw-data output.
    void WriteConfigurationToUdp();

    // WM_COMMAND handling; false for a command that is not the recorder's.
    bool OnCommand(unsigned id);
    void OnToggleLogging();
    void OnReplayFileOpened();
    void OnCloseReplayFiles();
    void OnToggleReplayExtract();
    void CloseAllFiles();

    // The "Store..." command: runDialog edits the values and answers true on
    // OK; a folder that cannot be made is put to askRetry (true: Retry, the
    // dialog runs again with what was entered; false: the old folder stays).
    // channels: the sounder's first four channel displays. The dialog and the
    // question run message loops in which the sounder, and its recorder, may
    // go: the recorder is asked for anew after each (null: nothing more).
    static void OnStore(const std::function<CStore*()>& recorder,
                        const std::array<SStoreDialogValues::SSlot, 4>& channels,
                        const std::function<bool(SStoreDialogValues&)>& runDialog,
                        const std::function<bool(const std::string& text)>& askRetry);
    // Its two steps: the values the dialog starts from, and taking over the
    // dialog's values. False with the reason when the folder cannot be made
    // (nothing is taken over then); keepFolder takes all but the folder.
    SStoreDialogValues StoreDialogValues(const std::array<SStoreDialogValues::SSlot, 4>& channels);
    bool ApplyStoreDialog(const SStoreDialogValues& values, bool keepFolder, std::string& why);
    // "Echogram Storage Parameters": runDialog edits the values and answers
    // true on OK. The dialog runs a message loop in which the sounder, and
    // its recorder, may go: the recorder is asked for anew after it (null:
    // nothing is applied).
    static void OnEchogramStorage(const std::function<CStore*()>& recorder,
                                  const std::array<SStoreDialogValues::SSlot, 4>& channels,
                                  const std::function<bool(SStoreEchogramValues&)>& runDialog);
    SStoreEchogramValues EchogramValues(const std::array<SStoreDialogValues::SSlot, 4>& channels) const;
    // Takes over the dialog's echogram storage settings; saved unless the
    // sounder replays.
    void EditEchogramSettings(const SStoreEchogramValues& values);
    // The recording settings dialog's result; open files are not touched.
    void ApplySettings(const SStoreSettings& settings);
    SStoreSettings Settings() const;

    bool IsLogging() const;
    // The replay-extract switch (command 57683).
    bool IsReplayExtractOn() const;
    // Non-zero while a recording kind is on and logging.
    int GetMode() const;
    bool IsRecordingPing() const;
    bool IsRecordingXtf() const;
    bool IsFixedName() const { return !m_fixedName.empty(); }

    std::string GetFilePath() const;  // the current raw file
    static std::string GetFileName(const std::string& path);
    // Where files are made, and the name a new file of an extension gets.
    std::string RecordingFolder() const;
    std::string MakeFileName(const std::string& extension) const;

    // Sample datagrams too large for one UDP datagram, which the copy leaves out.
    std::uint64_t UdpOversizeCount() const { return m_udpOversize.load(); }
    std::uint64_t UdpFailedCount() const { return m_udpFailed.load(); }
    // Files written through to the disk by the recorder's syncer so far.
    std::uint64_t SyncedCount() const { return m_synced.load(); }

protected:
    // A switch of the products to another replayed file has been decided,
    // and the old file's products are not closed yet: a test holds a switch
    // here to let another one meet it.
    virtual void ReplaySwitchDecided() {}

private:
    struct STargets
    {
        bool raw = false, extract = false, out = false, udp = false;
        bool txt = false, geo = false, dg = false, xyz = false, xtf = false;

        SDatagramTargets Datagrams() const { return {raw, extract, out, udp}; }
    };
    enum class EKind { Raw, Extract, Out };

    STargets CurrentTargets() const;
    bool AnyKindOn(const SStoreSettings& s) const;
    std::array<bool, 4> OutSwitches() const;
    // The clock in local time or UTC as the settings say.
    SYSTEMTIME Now() const;
    // Under the target's lock.
    bool OpenTarget(CStoreTarget& file, EKind kind);
    // Where a target's new file goes and its name without extension.
    void TargetName(EKind kind, std::string& folder, std::string& stem) const;
    // The file's configuration first, then what was held for it.
    void WriteConfiguration(CStoreTarget& file, EKind kind);
    // "-38-120": the kHz of the first four channels whose switch of the
    // product (out, xyz or dg) is on; empty for the others.
    std::string FrequencySuffix(const std::string& extension) const;
    // The sentence's datagram to every open file and the UDP copy; the
    // targets that were on.
    STargets WriteSentenceDatagram(const std::string& sentence, FileTime received);
    // A ping's sample datagrams to the raw file, the extract and the UDP
    // copy.
    void WriteSampleDatagrams(const STargets& t, const CPingRound& round);
    // The ping's "DEP0" to the out file.
    void WriteDepthDatagram(const CPingRound& round);
    // A channel's depth pair of the round: none (0) for a channel that took
    // no ping of it, whose last ping's depth is no depth of now. False for a
    // channel that is not there.
    bool RoundDepth(const CPingRound& round, std::size_t channel, SDepthEntry& out);
    // Side products, each under its lock.
    bool OpenProduct(CStoreTarget& file, const std::string& extension);
    bool OpenXtf();
    void WriteEchogramStorage(const CPingRound& round);
    void WriteXyzLines(const CPingRound& round);
    void WriteTxtDepthLines(const CPingRound& round);
    // xyz (and its builder), dg, txt and xtf.
    void CloseProducts();
    // The due handles of the open files; true while any file is open.
    bool CollectSyncHandles(std::vector<CFileSyncer::SHandle>& due);
    void Synced(int error, const std::string& path);
    bool RollOverIfFull();
    // Whether these are the names of the replayed file the products follow.
    bool IsReplayFile(const std::string& folder, const std::string& name, const std::string& t1,
                      const std::string& t2) const;
    // While replaying: when the replay has gone on to another file, its
    // names are taken over and the files of the old one closed. Called
    // first by every writer of what a replayed file or the operator hands
    // in, before any file lock is taken.
    void FollowReplayFile();
    // Closes the files of the replayed file the products follow and has
    // them follow the file of these names (empty names: none).
    void SwitchReplayFile(const std::string& folder, const std::string& name, const std::string& t1,
                          const std::string& t2);
    void SendUdp(std::span<const std::uint8_t> body);
    // Under the UDP lock: the configuration ahead of what follows it.
    void SendConfigurationIfDue();
    SConfiguration BuildConfiguration(const std::string& fileName, const std::string& lineText) const;
    std::string TimeOfDayText() const;
    void SendStopLine();
    void ReportState();
    void SaveSettings();
    static SStoreSettings LoadSettings(HKEY parent, SounderModel model, bool fixedName);

    IStoreSounder& m_sounder;
    IStoreEvents& m_events;
    IRawDataSink* m_rawData;
    const std::string m_fixedName;
    const SounderModel m_model;
    const IDepthTelegramSources& m_depthTelegramSources;
    std::atomic<std::uint64_t> m_depthTelegramsFormatted{0};
    HKEY m_settingsParent = nullptr;
    // Reported once a file.
    CStoreWriteFailures m_failures{m_events};

    // Taken around the writing of a round and around every change of what
    // is recorded, before any lock below: a line starts and ends between
    // rounds, so that a round the line ends in is not left in its raw and
    // out files but missing from its text or xyz file.
    std::mutex m_roundLock;
    // Held for a whole switch of the products to another replayed file;
    // taken before any lock below, never under one.
    std::mutex m_switchLock;
    mutable std::mutex m_stateLock;  // settings, switches and names below
    SStoreSettings m_settings;
    bool m_fixedRawOn = false;
    bool m_extractSwitch = false;
    std::string m_currentPath;
    std::string m_replayFolder, m_replayName, m_replayText1, m_replayText2;

    // Every target reaches the syncer, which is made last: it is only
    // handed files once the recorder is built.
    std::mutex m_rawLock;  // raw file and replay extract
    CStoreTarget m_raw{m_syncer, m_failures, m_events};
    // Both open only at the first ping and hold what comes before it, a
    // replayed file's profile and annotations among them, so that it
    // follows the file's configuration in order.
    CStoreTarget m_extract{m_syncer, m_failures, m_events, CStoreTarget::EHold::UntilOpen};
    bool m_startSent = false;
    CStoreTarget m_geo{m_syncer, m_failures, m_events};  // under the raw lock
    std::mutex m_outLock;
    CStoreTarget m_out{m_syncer, m_failures, m_events, CStoreTarget::EHold::UntilOpen};
    CStoreDatagramWriter m_datagrams{m_rawLock, m_raw, m_extract,
                                     m_outLock, m_out, [this](std::span<const std::uint8_t> body) { SendUdp(body); }};

    std::mutex m_xyzLock;  // the xyz file and the builder
    CStoreTarget m_xyz{m_syncer, m_failures, m_events};
    CCreateXyz m_createXyz;
    double m_heightOffset = 0.0;
    std::mutex m_echogramLock;
    CStoreTarget m_dg{m_syncer, m_failures, m_events};
    std::mutex m_txtLock;
    CStoreTarget m_txt{m_syncer, m_failures, m_events};
    std::mutex m_xtfLock;
    CStoreTarget m_xtf{m_syncer, m_failures, m_events};
    std::uint32_t m_xtfPingCounter = 0;
    std::vector<std::size_t> m_xtfChannels;  // the listed channels' indices

    std::mutex m_udpLock;  // keeps the configuration ahead of what follows
    std::atomic<bool> m_udpConfigDue{true};
    std::atomic<std::uint64_t> m_udpOversize{0};
    std::atomic<std::uint64_t> m_udpFailed{0};

    // Ping-data thread only: a frame per channel (made once, never moved),
    // the ping's frames as pieces, and the bodies of the UDP copy.
    std::deque<CSampleFrame> m_sampleFrames;
    std::vector<CDatagramFile::Pieces> m_pingPieces;
    std::vector<CFramedDatagram> m_pingBuffers;
    std::vector<CFramedDatagram> m_dgRecords;             // ping-data thread only
    std::vector<std::int16_t> m_productSamples;           // ping-data thread only
    std::vector<std::uint8_t> m_xtfRecord;                // under the xtf lock
    std::vector<std::vector<std::int16_t>> m_xtfSamples;  // under the xtf lock

    std::atomic<std::uint64_t> m_synced{0};
    // Last: it is stopped before anything it reaches goes.
    CFileSyncer m_syncer{kSyncInterval,
                         [this](std::vector<CFileSyncer::SHandle>& due) { return CollectSyncHandles(due); },
                         [this](int error, const std::string& path) { Synced(error, path); }};
};

}  // namespace zv::recording
