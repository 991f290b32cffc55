/*
 * One mutex and condition variable guard the pending-work and stop flags. Each waiter tests its
 * predicate under the lock that Wake, Stop and Notify take before they notify.
 */
#include "transceivers/UnitWake.h"

void CUnitWake::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending = true;
    }
    m_cv.notify_all();
}

void CUnitWake::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_cv.notify_all();
}

void CUnitWake::Notify()
{
    // Taking the lock orders the change before the waiter's next look.
    {
        std::lock_guard<std::mutex> lock(m_lock);
    }
    m_cv.notify_all();
}

bool CUnitWake::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // wait_for returns true only when the stop predicate held, so the pause gives false exactly
    // when stopped.
    return !m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop.load(); });
}

bool CUnitWake::WaitForWork(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait_until(lock, deadline, [&] { return m_stop.load() || m_pending; });
    // The flag is cleared on a deadline return as well, so one wake satisfies only one wait.
    m_pending = false;
    ++m_workWaits;
    return !m_stop.load();
}

bool CUnitWake::WaitForWork()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [&] { return m_stop.load() || m_pending; });
    m_pending = false;
    ++m_workWaits;
    return !m_stop.load();
}
