// How the recorder reports what the disk refused: a full disk (or a file
// size limit, or a quota) raises the "Disk full" alarm, any other failure
// tells the operator with the file and the system's reason. Each is said
// once, not once a datagram, until a fresh file or room for a whole ping
// makes it news again. Safe from any thread.
#pragma once

#include "recording/StoreInterfaces.h"

#include <atomic>
#include <string>

namespace zv::recording {

class CStoreWriteFailures
{
public:
    explicit CStoreWriteFailures(IStoreEvents& events) : m_events(events) {}

    void Report(int error, const std::string& path);
    // A fresh file may meet a full disk or a failing one again.
    void NewFile();
    // A whole ping went in: the next full disk is news.
    void RoomAgain() { m_diskFullRaised = false; }

private:
    IStoreEvents& m_events;
    std::atomic<bool> m_diskFullRaised{false};
    std::atomic<bool> m_writeErrorNotified{false};
};

}  // namespace zv::recording
