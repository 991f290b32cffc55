// How the recorder reports what the disk refused: a full disk (or a file
// size limit, or a quota) raises the "Disk full" alarm at every write it
// refuses, so that the alarm stays before the operator for as long as the
// writes fail (the status bar shows a raised alarm once until it has gone,
// and then again at the next raise). Any other failure tells the operator
// with the file and the system's reason, once a file. Safe from any thread.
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
    // A fresh file may fail again: its first failure is told anew.
    void NewFile() { m_writeErrorNotified = false; }

private:
    IStoreEvents& m_events;
    std::atomic<bool> m_writeErrorNotified{false};
};

}  // namespace zv::recording
