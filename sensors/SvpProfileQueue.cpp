/*
 * Carries received profiles from the reader's thread to one worker. Push runs under m_lock: it
 * refills and checks the sender's allowance, the waiting capacity and the day's bound, then either
 * queues a copy or counts a drop. The first profile taken starts the worker. Run takes profiles
 * one at a time and releases the lock while the store writes each one, then writes any event-log
 * records that are pending. The destructor sets m_stop and joins the worker, which first stores
 * everything still waiting and reports any open burst.
 */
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
    : m_store(std::move(store)), m_source(std::move(source)), m_now(std::move(now)), m_dayStart(m_now())
{
    // The allowance shared by senders beyond the table starts full, and its refilling is counted
    // from construction.
    m_otherSenders.refilled = m_dayStart;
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

std::size_t CSvpProfileQueue::DiskBytes(const CSvpProfile& profile)
{
    const std::size_t text = profile.AsvpText().size();
    // Rounds up to whole blocks, with at least one block: 5000 bytes of text give (5000 + 4095) /
    // 4096 = 2 blocks, or 8192 bytes; empty text still counts 4096.
    return std::max<std::size_t>(1, (text + kBlock - 1) / kBlock) * kBlock;
}

void CSvpProfileQueue::SAllowance::Refill(Clock::time_point now)
{
    // A clock that steps back adds nothing. After 30 s the allowance gains 30 * 10 / 60 = 5
    // profiles and 30 * 8 MiB / 3600, about 69905 bytes, each capped at its "together".
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - refilled).count());
    profiles = std::min<double>(kMostTogether, profiles + seconds * kPerMinute / 60.0);
    bytes = std::min<double>(static_cast<double>(kMostBytesTogether),
                             bytes + seconds * static_cast<double>(kBytesPerHour) / 3600.0);
    refilled = now;
}

bool CSvpProfileQueue::SAllowance::IsWhole() const
{
    return profiles >= kMostTogether && bytes >= static_cast<double>(kMostBytesTogether);
}

CSvpProfileQueue::SAllowance& CSvpProfileQueue::AllowanceOf(std::uint32_t sender, Clock::time_point now)
{
    if (const auto known = m_senders.find(sender); known != m_senders.end())
        return known->second;
    // Refilling here lets senders that have gone quiet free their slots; the new entry for a
    // sender starts full.
    if (m_senders.size() >= kMostSenders) {
        // A sender whose allowance is whole again is as one never seen.
        for (auto entry = m_senders.begin(); entry != m_senders.end();) {
            entry->second.Refill(now);
            entry = entry->second.IsWhole() ? m_senders.erase(entry) : std::next(entry);
        }
        if (m_senders.size() >= kMostSenders)
            return m_otherSenders;
    }
    return m_senders.emplace(sender, SAllowance{.refilled = now}).first->second;
}

bool CSvpProfileQueue::DayHasRoom(std::size_t bytes, Clock::time_point now)
{
    if (now - m_dayStart >= kDay) {
        // Advances by whole days so the days stay aligned to the queue's start: 50 h after the
        // start, the day start moves 48 h.
        m_dayStart += (now - m_dayStart) / kDay * kDay;
        m_dayFiles = 0;
        m_dayBytes = 0;
        m_dayFull = false;
    }
    if (m_dayFiles < kFilesADay && m_dayBytes + bytes <= kBytesADay)
        return true;
    // Set only by the first refusal of a day; if a notice is already pending it stays pending. So
    // the worker writes at most one day-full record a day.
    m_dayFullToTell = m_dayFullToTell || !m_dayFull;
    m_dayFull = true;
    return false;
}

bool CSvpProfileQueue::Push(const CSvpProfile& profile, std::uint32_t sender)
{
    const std::size_t bytes = DiskBytes(profile);
    bool taken = false;
    bool wake = false;
    {
        std::lock_guard lock(m_lock);
        if (m_stop)
            return false;
        // Buckets of profiles and bytes (one of each a sender), each full at
        // its "together" and refilled at its rate: a probe's few casts an
        // hour, or a few profiles together now and then, never run them dry.
        const Clock::time_point now = m_now();
        SAllowance& allowance = AllowanceOf(sender, now);
        allowance.Refill(now);
        // DayHasRoom comes last, so the day's count is turned and marked full only when the
        // sender's allowance and the capacity would have allowed the profile.
        if (allowance.profiles < 1.0 || allowance.bytes < static_cast<double>(bytes) || m_waiting.size() >= kCapacity ||
            !DayHasRoom(bytes, now)) {
            ++m_dropped;
            m_lastDrop = now;
            // The worker learns of a burst to time its record.
            wake = m_burst++ == 0 || m_dayFullToTell;
        } else {
            allowance.profiles -= 1.0;
            allowance.bytes -= static_cast<double>(bytes);
            ++m_dayFiles;
            m_dayBytes += bytes;
            m_waiting.push_back(profile);
            // Started with the first profile: most inputs never receive one.
            if (!m_worker.joinable())
                m_worker = std::thread([this] {
                    SetCurrentThreadName("svpqueue");
                    Run();
                });
            taken = wake = true;
        }
    }
    if (wake)
        m_wake.notify_one();
    return taken;
}

void CSvpProfileQueue::Drain()
{
    std::unique_lock lock(m_lock);
    // Returns at once when nothing is waiting; m_busy keeps it waiting while the store runs
    // outside the lock.
    m_idle.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
}

std::uint64_t CSvpProfileQueue::Dropped() const
{
    std::lock_guard lock(m_lock);
    return m_dropped;
}

void CSvpProfileQueue::Report(const std::string& text, std::unique_lock<std::mutex>& lock)
{
    // Released during the event-log write so that Push is not held up; callers loop back and look
    // at the state again afterwards.
    lock.unlock();
    if (HEVENTSOURCE log = RegisterEventSource("Ostrival")) {
        ReportEvent(log, EVENTLOG_WARNING_TYPE, 0, 0, {m_source + ": " + text});
        DeregisterEventSource(log);
    }
    lock.lock();
}

void CSvpProfileQueue::ReportBurst(std::unique_lock<std::mutex>& lock)
{
    const std::uint64_t dropped = m_burst;
    // Cleared before the lock is released, so drops during the write start a new burst.
    m_burst = 0;
    Report(std::to_string(dropped) + " received sound velocity profile(s) dropped, beyond " +
               std::to_string(kMostTogether) + " profiles and " + std::to_string(kMostBytesTogether >> 20) +
               " MiB together a sender, " + std::to_string(kPerMinute) + " a minute and " +
               std::to_string(kBytesPerHour >> 20) + " MiB an hour a sender, " + std::to_string(kFilesADay) +
               " profiles and " + std::to_string(kBytesADay >> 20) + " MiB a day, or " + std::to_string(kCapacity) +
               " waiting to be stored",
           lock);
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
            // Set before unlocking so Drain cannot return between the pop and the end of the
            // store.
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
        // The day's notice is written before the burst record.
        if (m_dayFullToTell) {
            m_dayFullToTell = false;
            Report("the day's bound of " + std::to_string(kFilesADay) + " received sound velocity profiles or " +
                       std::to_string(kBytesADay >> 20) +
                       " MiB is reached: every further profile is dropped until the next day begins",
                   lock);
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
