#include "sensors/SvpProfileQueue.h"

#include "platform/EventLog.h"
#include "platform/ThreadName.h"

#include <algorithm>

namespace {

// The quiet after a burst of drops that ends it.
constexpr auto kQuiet = std::chrono::seconds(1);

}  // namespace

CSvpProfileQueue::CSvpProfileQueue(std::function<bool(const CSvpProfile&)> store, std::string source)
    : m_store(std::move(store)), m_source(std::move(source))
{}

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

bool CSvpProfileQueue::Push(const CSvpProfile& profile)
{
    bool taken = false;
    bool firstDrop = false;
    {
        std::lock_guard lock(m_lock);
        if (m_stop)
            return false;
        // A bucket of kMaxPerSecond that refills at that rate: a peer at the
        // rate, or a few profiles together now and then, never runs dry.
        const Clock::time_point now = Clock::now();
        const double refill = std::chrono::duration<double>(now - m_lastRefill).count() * kMaxPerSecond;
        m_allowance = std::min<double>(kMaxPerSecond, m_allowance + refill);
        m_lastRefill = now;
        if (m_allowance < 1.0 || m_waiting.size() >= kCapacity) {
            ++m_dropped;
            m_lastDrop = now;
            firstDrop = m_burst++ == 0;
        } else {
            m_allowance -= 1.0;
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
                     " received sound velocity profile(s) dropped, more than " + std::to_string(kMaxPerSecond) +
                     " a second or " + std::to_string(kCapacity) + " waiting to be stored"});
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
        if (m_burst > 0 && (m_stop || Clock::now() - m_lastDrop >= kQuiet)) {
            ReportBurst(lock);
            continue;
        }
        if (m_stop)
            return;
        if (m_burst > 0)
            m_wake.wait_until(lock, m_lastDrop + kQuiet);
        else
            m_wake.wait(lock);
    }
}
