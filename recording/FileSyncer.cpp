/*
 * Runs one worker thread that waits on m_wake for handed handles, new-file paths or stop, swaps
 * both queues out under m_lock and does the disk work with the lock released. Hand and
 * HandFolderOf only queue an item and wake the thread; the destructor sets m_stop, wakes the
 * thread and joins it.
 */
#include "recording/FileSyncer.h"

#include "recording/DatagramFile.h"

#include "platform/DurableFile.h"
#include "platform/ThreadName.h"

namespace zv::recording {

CFileSyncer::CFileSyncer(std::chrono::milliseconds interval, std::function<bool(std::vector<SHandle>&)> collect,
                         std::function<void(int, const std::string&)> done)
    : m_interval(interval), m_collect(std::move(collect)), m_done(std::move(done)), m_thread([this] { Run(); })
{}

CFileSyncer::~CFileSyncer()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CFileSyncer::Hand(int handle, std::string path)
{
    // Negative handles are dropped without being queued.
    if (handle < 0)
        return;
    {
        std::lock_guard lock(m_lock);
        m_handed.push_back({handle, std::move(path)});
    }
    m_wake.notify_all();
}

void CFileSyncer::HandFolderOf(std::string path)
{
    {
        std::lock_guard lock(m_lock);
        m_newFiles.push_back(std::move(path));
    }
    m_wake.notify_all();
}

void CFileSyncer::Run()
{
    SetCurrentThreadName("filesync");
    // Whether a file may be open: only then does the interval run.
    bool open = false;
    auto next = std::chrono::steady_clock::now() + m_interval;
    std::unique_lock lock(m_lock);
    for (;;) {
        const auto work = [this] { return m_stop || !m_handed.empty() || !m_newFiles.empty(); };
        // With no file open, the thread waits only for work, without a timeout.
        if (open)
            m_wake.wait_until(lock, next, work);
        else
            m_wake.wait(lock, work);
        std::vector<SHandle> due;
        due.swap(m_handed);
        std::vector<std::string> newFiles;
        newFiles.swap(m_newFiles);
        const bool stop = m_stop;
        lock.unlock();
        // The first new file starts the interval: with 1000 ms, a file made at time t is first
        // collected at about t+1000 ms.
        if (!newFiles.empty() && !open) {
            open = true;
            next = std::chrono::steady_clock::now() + m_interval;
        }
        // After stop, collect no longer runs; handles it collects are synced in the same pass as
        // those handed over.
        if (!stop && open && std::chrono::steady_clock::now() >= next) {
            open = m_collect(due);
            next = std::chrono::steady_clock::now() + m_interval;
        }
        for (const std::string& path : newFiles)
            CDurableFile::SyncFolderOf(path);
        for (const SHandle& h : due)
            m_done(CDatagramFile::SyncAndClose(h.handle), h.path);
        lock.lock();
        // The thread exits only once both queues are empty, so items handed during the last pass
        // get another round.
        if (stop && m_handed.empty() && m_newFiles.empty())
            return;
    }
}

}  // namespace zv::recording
