#include "recording/StoreTarget.h"

#include "platform/NumberText.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>

namespace zv::recording {

namespace {

// Enough for a file's leading profiles, sentences and annotations; a target
// that never sees a ping does not grow without end.
constexpr std::size_t kMaxHeld = 4096;

}  // namespace

CStoreTarget::CStoreTarget(CFileSyncer& syncer, CStoreWriteFailures& failures, IStoreEvents& events, EHold hold)
    : m_syncer(syncer), m_failures(failures), m_events(events), m_hold(hold)
{}

bool CStoreTarget::CreateUnique(const std::string& folder, const std::string& stem, const std::string& extension,
                                int& error)
{
    // Two files in the same second (a roll-over right after an open, or a
    // restart) would share a name; the later one gets a counter instead of
    // replacing the earlier recording.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? stem : stem + CNumberText::Format("_%d", n);
        const std::string path = folder + name + "." + extension;
        error = m_file.CreateNew(path);
        // The new name must survive a power cut too, or the data is lost
        // with it; the syncer waits for that, not the ping-data thread.
        if (error == 0)
            m_syncer.HandFolderOf(path);
        if (error != EEXIST)
            return error == 0;
    }
    return false;
}

bool CStoreTarget::Create(const std::string& folder, const std::string& stem, const std::string& extension)
{
    int error = 0;
    std::string why;
    if (CPaths::CreateFolder(folder, &why) && CreateUnique(folder, stem, extension, error)) {
        m_createFailureNoticed = false;
        return true;
    }
    if (!error)
        error = ENOENT;
    // The chosen folder cannot take the file: record into the fallback
    // folder rather than lose the data, and tell the operator.
    const std::string fallback = CPaths::WithTrailingSeparator(CPaths::Join(CPaths::DataRoot(), "Data2"));
    const bool ok = CPaths::CreateFolder(fallback) && CreateUnique(fallback, stem, extension, error);
    // Every ping and sentence tries again; the operator is told once, not
    // once a try.
    if (ok)
        m_createFailureNoticed = false;
    else if (m_createFailureNoticed.exchange(true))
        return false;
    NotifyCreated(ok, fallback, stem + "." + extension, error);
    return ok;
}

void CStoreTarget::NotifyCreated(bool inFallback, const std::string& fallback, const std::string& name, int error)
{
    if (inFallback)
        m_events.Notify(std::string("File write error") + ".\n" + "The path is set to default storage : \n" +
                        m_file.Path() + ".\n" + "Please go to File - Store... to set your own storage location.\n" +
                        std::strerror(error));
    else
        m_events.Notify(std::string("File write error") + ".\n" +
                        "The file could not be made in the default storage either : \n" + fallback + name + ".\n" +
                        "Nothing is recorded there. Please go to File - Store... to set your own storage location.\n" +
                        std::strerror(error));
}

CStoreTarget::EFill CStoreTarget::Fill(std::uint64_t maxSize) const
{
    const std::int64_t size = m_file.Size();
    if (size < 0)
        return EFill::Unknown;
    return std::uint64_t(size) < maxSize ? EFill::Room : EFill::Full;
}

bool CStoreTarget::Write(std::span<const std::uint8_t> frame)
{
    const CDatagramFile::Pieces pieces(&frame, 1);
    return Write(std::span(&pieces, 1));
}

bool CStoreTarget::Write(std::span<const CDatagramFile::Pieces> frames)
{
    switch (m_file.WriteFrames(frames)) {
    case CDatagramFile::EResult::Ok:
        return true;
    case CDatagramFile::EResult::DiskFull:
    case CDatagramFile::EResult::Error:
        // A file closed because it could not be mended keeps its path.
        m_failures.Report(m_file.LastError(), m_file.Path());
        return false;
    case CDatagramFile::EResult::NotOpen:
        break;
    }
    return false;
}

bool CStoreTarget::WriteText(std::string_view text)
{
    return Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void CStoreTarget::WriteOrHold(bool on, std::span<const std::uint8_t> frame)
{
    if (!on)
        return;
    if (m_file.IsOpen())
        Write(frame);
    else if (m_hold == EHold::UntilOpen && m_held.size() < kMaxHeld)
        m_held.emplace_back(frame.begin(), frame.end());
}

void CStoreTarget::WriteHeld()
{
    for (const auto& frame : m_held)
        Write(frame);
    m_held.clear();
}

void CStoreTarget::Close()
{
    // The syncer waits for the disk, not the thread that closes (a
    // roll-over happens on the ping-data thread).
    const std::string path = m_file.Path();
    const int handle = m_file.TakeSyncHandle();
    if (const int error = m_file.Close())
        m_failures.Report(error, path);
    m_syncer.Hand(handle, path);
}

bool CStoreTarget::CollectSync(std::vector<CFileSyncer::SHandle>& due)
{
    const int handle = m_file.TakeSyncHandle();
    if (handle >= 0)
        due.push_back({handle, m_file.Path()});
    return m_file.IsOpen();
}

}  // namespace zv::recording
