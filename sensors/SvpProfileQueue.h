// Received profiles on their way to the store, off the thread that received
// them: a reader that must go on reading (the network input takes navigation
// and remote control on the same port) hands each imported profile over and
// returns at once, and one worker writes them.
//
// A normal peer sends a profile now and then, a few at most within one
// second; all of those are kept. Beyond kMaxPerSecond a second (up to that
// many together), or when kCapacity already wait (the disk is slow), further
// profiles are dropped, so that a flood is neither a flood of files nor a
// stall of the reader.
// Each burst of drops is counted in one event-log record, written once no
// profile has been dropped for a second (or when the queue ends).
//
// Threads: Push from any thread; the store function runs on the worker.
#pragma once

#include "sensors/SvpProfile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CSvpProfileQueue
{
public:
    static constexpr int kMaxPerSecond = 10;
    static constexpr std::size_t kCapacity = 16;

    // store: writes and announces one profile (answers whether it did);
    // source: names the input in the event log.
    CSvpProfileQueue(std::function<bool(const CSvpProfile&)> store, std::string source);
    ~CSvpProfileQueue();
    CSvpProfileQueue(const CSvpProfileQueue&) = delete;
    CSvpProfileQueue& operator=(const CSvpProfileQueue&) = delete;

    // Takes a copy of the profile for the worker; false when it was dropped.
    bool Push(const CSvpProfile& profile);
    // Waits until every profile taken has been handed to the store.
    void Drain();

    std::uint64_t Dropped() const;

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    void ReportBurst(std::unique_lock<std::mutex>& lock);

    std::function<bool(const CSvpProfile&)> m_store;
    std::string m_source;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<CSvpProfile> m_waiting;
    bool m_busy = false;
    bool m_stop = false;
    double m_allowance = kMaxPerSecond;
    Clock::time_point m_lastRefill = Clock::now();
    std::uint64_t m_burst = 0;  // dropped since the last record
    Clock::time_point m_lastDrop{};
    std::uint64_t m_dropped = 0;
    std::thread m_worker;
};
