#include "sensors/SvpProfileQueue.h"

#include "platform/EventLog.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <iterator>

namespace {

// The quiet after a burst of drops that ends it.
constexpr auto kQuiet = std::chrono::seconds(1);

}  // namespace

CSvpProfileQueue::CSvpProfileQueue(std::function<bool(const CSvpProfile&)> store, std::string source,
                                   std::function<Clock::time_point()> now)
    : m_store(std::move(store)), m_source(std::move(source)), m_now(std::move(now)), m_lastRefill(m_now())
{
    m_otherSenders.refilled = m_lastRefill;
}

CSvpProfileQueue::~CSvpProfileQueue()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void CSvpProfileQueue::SAllowance::Refill(Clock::time_point now)
{
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - refilled).count());
    profiles = std::min<double>(kMostTogether, profiles + seconds * kPerMinute / 60.0);
    refilled = now;
}

CSvpProfileQueue::SAllowance& CSvpProfileQueue::AllowanceOf(std::uint32_t sender, Clock::time_point now)
{
    if (const auto known = m_senders.find(sender); known != m_senders.end())
        return known->second;
    if (m_senders.size() >= kMostSenders) {
        // A sender whose allowance is whole again is as one never seen.
        for (auto entry = m_senders.begin(); entry != m_senders.end();) {
            entry->second.Refill(now);
            entry = entry->second.profiles >= kMostTogether ? m_senders.erase(entry) : std::next(entry);
        }
        if (m_senders.size() >= kMostSenders)
            return m_otherSenders;
    }
    return m_senders.emplace(sender, SAllowance{kMostTogether, now}).first->second;
}

bool CSvpProfileQueue::Push(const CSvpProfile& profile, std::uint32_t sender)
{
    // What the profile's file will take on the disk.
    const double bytes = static_cast<double>(profile.AsvpText().size());
    bool taken = false;
    bool firstDrop = false;
    {
        std::lock_guard lock(m_lock);
        if (m_stop)
            return false;
        // Buckets of profiles (one a sender) and of bytes, each full at its
        // "together" and refilled at its rate: a probe's few casts an hour,
        // or a few profiles together now and then, never run them dry.
        const Clock::time_point now = m_now();
        SAllowance& allowance = AllowanceOf(sender, now);
        allowance.Refill(now);
        const double seconds = std::max(0.0, std::chrono::duration<double>(now - m_lastRefill).count());
        m_byteAllowance = std::min<double>(static_cast<double>(kMostBytesTogether),
                                           m_byteAllowance + seconds * static_cast<double>(kBytesPerHour) / 3600.0);
        m_lastRefill = now;
        if (allowance.profiles < 1.0 || m_byteAllowance < bytes || m_waiting.size() >= kCapacity) {
            ++m_dropped;
            m_lastDrop = now;
            firstDrop = m_burst++ == 0;
        } else {
            allowance.profiles -= 1.0;
            m_byteAllowance -= bytes;
            m_waiting.push_back(profile);
            // Started with the first profile: most inputs never receive one.
            if (!m_worker.joinable())
                m_worker = std::thread([this] {
                    SetCurrentThreadName("svpqueue");
                    Run();
                });
            taken = true;
        }
    }
    // The worker learns of a burst to time its record.
    if (taken || firstDrop)
        m_wake.notify_one();
    return taken;
}

void CSvpProfileQueue::Drain()
{
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
}

std::uint64_t CSvpProfileQueue::Dropped() const
{
    std::lock_guard lock(m_lock);
    return m_dropped;
}

void CSvpProfileQueue::ReportBurst(std::unique_lock<std::mutex>& lock)
{
    const std::uint64_t dropped = m_burst;
    m_burst = 0;
    lock.unlock();
    if (HEVENTSOURCE log = RegisterEventSource("Ostrival")) {
        ReportEvent(log, EVENTLOG_WARNING_TYPE, 0, 0,
                    {m_source + ": " + std::to_string(dropped) +
                     " received sound velocity profile(s) dropped, beyond " + std::to_string(kMostTogether) +
                     " profiles a sender and " + std::to_string(kMostBytesTogether >> 20) + " MiB together, " +
                     std::to_string(kPerMinute) + " a minute a sender, " + std::to_string(kBytesPerHour >> 20) +
                     " MiB an hour, or " + std::to_string(kCapacity) + " waiting to be stored"});
        DeregisterEventSource(log);
    }
    lock.lock();
}

void CSvpProfileQueue::Run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        if (!m_waiting.empty()) {
            // Profiles taken before the end are still stored: each one was
            // answered as kept.
            CSvpProfile profile = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_busy = true;
            lock.unlock();
            if (m_store)
                m_store(profile);
            lock.lock();
            m_busy = false;
            if (m_waiting.empty())
                m_idle.notify_all();
            continue;
        }
        const Clock::duration quiet = m_burst > 0 ? m_now() - m_lastDrop : Clock::duration::zero();
        if (m_burst > 0 && (m_stop || quiet >= kQuiet)) {
            ReportBurst(lock);
            continue;
        }
        if (m_stop)
            return;
        // The quiet is the queue's clock's, which need not be the system's:
        // looked at again at least once a quiet's length.
        if (m_burst > 0)
            m_wake.wait_for(lock, std::clamp<Clock::duration>(kQuiet - quiet, std::chrono::milliseconds(1), kQuiet));
        else
            m_wake.wait(lock);
    }
}
