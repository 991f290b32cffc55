// The stop and wake of a network unit's worker threads. A worker waits for
// work (samples written to the read slot, a ping asked for, the link's state
// changed) or for its own next deadline (a link check, a connect step, a
// silence step), never on a fixed interval; the destructor stops every wait
// at once.
//
// A wake given while nobody waits is kept until the next wait for work, so
// that a worker which looked at its state just before the wake still sees
// it. Pauses between telegrams are not ended by wakes, only by the stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CUnitWake
{
public:
    using Clock = std::chrono::steady_clock;

    // Work for the waiting worker; kept when nobody waits.
    void Wake();
    // Ends every wait, now and later.
    void Stop();
    bool Stopped() const { return m_stop.load(); }

    // Waits out ms; false once stopped.
    bool Pause(int ms);
    // Waits for a wake or the deadline; false once stopped.
    bool WaitForWork(Clock::time_point deadline);
    // Waits for a wake; false once stopped.
    bool WaitForWork();
    // Waits until done() holds, the stop, or ms; the result is done() as it
    // was last seen. done is tested under the wake's lock, so whoever
    // changes what it reads calls Notify afterwards.
    template <typename Done>
    bool WaitUntil(Done done, int ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop.load() || done(); }) && done();
    }
    // Tells the waits on a condition to look again, without waking a worker
    // that waits for work.
    void Notify();

    // The returns from waits for work: a measure of how often a worker ran
    // for nothing.
    std::uint64_t GetWorkWaits() const { return m_workWaits.load(); }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_pending = false;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_workWaits{0};
};
