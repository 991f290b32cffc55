// Received profiles on their way to the store, off the thread that received
// them: a reader that must go on reading (the network input takes navigation
// and remote control on the same port, the serial hub its line) hands each
// imported profile over and returns at once, and one worker writes them.
//
// A real probe sends a few casts an hour, a program a profile now and then:
// all of those are kept. What is kept is bounded by profiles and by the
// bytes their files take on the disk (counted in whole blocks of kBlock,
// as the disk gives them), per sender and for the input as a whole.
//
// Per sender (the network input's sender address; a serial line is one
// sender): up to kMostTogether profiles and kMostBytesTogether bytes at
// once, refilled at kPerMinute profiles a minute and kBytesPerHour bytes an
// hour, so that one host's stream of profiles, small or large, cannot keep
// another's casts out. A host with many addresses gets an allowance per
// address. The senders kept are bounded by kMostSenders: one whose
// allowance has refilled is forgotten when room is needed, and while the
// table is full of busy senders the further ones share one allowance.
//
// For the input as a whole, whatever the number of senders: at most
// kFilesADay profiles and kBytesADay bytes a day, the days counted on the
// queue's clock from its start; beyond, every profile is dropped until the
// next day begins, and the event log says so once a day. And at most
// kCapacity wait for a slow disk.
//
// Further profiles are dropped, so that a flood is neither a disk filled
// nor a stall of the reader. Each burst of drops is counted in one event-log
// record, written once no profile has been dropped for a second of the
// queue's clock (or when the queue ends).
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
#include <unordered_map>

class CSvpProfileQueue
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMostTogether = 10;
    static constexpr int kPerMinute = 10;
    static constexpr std::size_t kMostBytesTogether = std::size_t{8} << 20;
    static constexpr std::size_t kBytesPerHour = std::size_t{8} << 20;
    static constexpr std::size_t kCapacity = 16;
    static constexpr std::size_t kMostSenders = 64;
    static constexpr std::size_t kBlock = 4096;
    static constexpr std::size_t kFilesADay = 14400;
    static constexpr std::size_t kBytesADay = std::size_t{200} << 20;
    static constexpr std::chrono::hours kDay{24};

    // The bytes a profile's file takes on the disk, in whole blocks.
    static std::size_t DiskBytes(const CSvpProfile& profile);

    // store: writes and announces one profile (answers whether it did);
    // source: names the input in the event log; now: the clock of the
    // bounds and of the bursts' ends (tests).
    CSvpProfileQueue(std::function<bool(const CSvpProfile&)> store, std::string source,
                     std::function<Clock::time_point()> now = Clock::now);
    ~CSvpProfileQueue();
    CSvpProfileQueue(const CSvpProfileQueue&) = delete;
    CSvpProfileQueue& operator=(const CSvpProfileQueue&) = delete;

    // Takes a copy of the profile for the worker, counted against its
    // sender's allowance; false when it was dropped.
    bool Push(const CSvpProfile& profile, std::uint32_t sender = 0);
    // Waits until every profile taken has been handed to the store.
    void Drain();

    std::uint64_t Dropped() const;

private:
    // A sender's allowance of profiles and bytes, refilled as of
    // `refilled`.
    struct SAllowance
    {
        double profiles = kMostTogether;
        double bytes = static_cast<double>(kMostBytesTogether);
        Clock::time_point refilled;
        void Refill(Clock::time_point now);
        bool IsWhole() const;
    };
    SAllowance& AllowanceOf(std::uint32_t sender, Clock::time_point now);
    // Whether the day's bound leaves room for a file of `bytes`, the day
    // turned as of now.
    bool DayHasRoom(std::size_t bytes, Clock::time_point now);
    void Run();
    void Report(const std::string& text, std::unique_lock<std::mutex>& lock);
    void ReportBurst(std::unique_lock<std::mutex>& lock);

    std::function<bool(const CSvpProfile&)> m_store;
    std::string m_source;
    std::function<Clock::time_point()> m_now;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<CSvpProfile> m_waiting;
    bool m_busy = false;
    bool m_stop = false;
    // What may still be kept now: profiles and bytes of each sender.
    std::unordered_map<std::uint32_t, SAllowance> m_senders;
    SAllowance m_otherSenders;
    // What the input has kept since its day began.
    Clock::time_point m_dayStart;
    std::size_t m_dayFiles = 0;
    std::size_t m_dayBytes = 0;
    // The day's bound was reached, to be told (once a day).
    bool m_dayFull = false;
    bool m_dayFullToTell = false;
    std::uint64_t m_burst = 0;  // dropped since the last record
    Clock::time_point m_lastDrop{};
    std::uint64_t m_dropped = 0;
    std::thread m_worker;
};
