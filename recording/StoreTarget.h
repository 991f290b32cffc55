// One file the recorder writes: the raw file, the replay extract, the out
// file or a side product. It is made under a name no other file has, in
// the chosen folder or else in the fallback folder; it takes whole frames,
// with what the disk refuses reported; a target that holds until open keeps
// what it is offered before its file exists, for after the file's
// configuration; and its close and its syncs go to the syncer, so that no
// writer waits for the disk.
//
// Threads: not locked itself. The recorder calls it under the lock that
// covers the file; only the create-failure flag may be cleared from any
// thread.
#pragma once

#include "recording/DatagramFile.h"
#include "recording/FileSyncer.h"
#include "recording/StoreInterfaces.h"
#include "recording/StoreWriteFailures.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::recording {

class CStoreTarget
{
public:
    enum class EHold { No, UntilOpen };
    // Whether a file has reached its size limit.
    enum class EFill { Room, Full, Unknown };

    CStoreTarget(CFileSyncer& syncer, CStoreWriteFailures& failures, IStoreEvents& events, EHold hold = EHold::No);
    CStoreTarget(const CStoreTarget&) = delete;
    CStoreTarget& operator=(const CStoreTarget&) = delete;

    // Makes folder/stem.extension, or stem_2, stem_3 ... when the name is
    // taken, else the same in the fallback folder with a notice. The
    // operator hears of a target that can be made nowhere once, until it
    // has opened again or ForgetCreateFailure.
    bool Create(const std::string& folder, const std::string& stem, const std::string& extension);
    bool IsOpen() const { return m_file.IsOpen(); }
    // Kept after a close, for the STOP line and reports.
    const std::string& Path() const { return m_file.Path(); }
    std::int64_t Size() const { return m_file.Size(); }
    EFill Fill(std::uint64_t maxSize) const;

    bool Write(std::span<const std::uint8_t> frame);
    bool Write(std::span<const CDatagramFile::Pieces> frames);
    bool WriteText(std::string_view text);
    // A datagram for the file while the target is on: written when the
    // file is open, else held for it when the target holds until open.
    void WriteOrHold(bool on, std::span<const std::uint8_t> frame);
    // What was held, in order, once the file has its configuration.
    void WriteHeld();
    void ClearHeld() { m_held.clear(); }

    void Close();
    // The file's due sync handle for the syncer; true while it is open.
    bool CollectSync(std::vector<CFileSyncer::SHandle>& due);
    // A new folder may take the file: a failure there is news again.
    void ForgetCreateFailure() { m_createFailureNoticed = false; }

private:
    bool CreateUnique(const std::string& folder, const std::string& stem, const std::string& extension, int& error);
    void NotifyCreated(bool inFallback, const std::string& fallback, const std::string& name, int error);

    CFileSyncer& m_syncer;
    CStoreWriteFailures& m_failures;
    IStoreEvents& m_events;
    const EHold m_hold;
    CDatagramFile m_file;
    std::vector<std::vector<std::uint8_t>> m_held;
    std::atomic<bool> m_createFailureNoticed{false};
};

}  // namespace zv::recording
