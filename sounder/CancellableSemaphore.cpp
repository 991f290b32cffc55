#include "sounder/CancellableSemaphore.h"

#include <algorithm>

void CCancellableSemaphore::Release(int n)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_count = std::min(m_count + n, m_max);
    }
    // One permit lets one waiter on; waking the others would only send
    // them back to sleep.
    if (n == 1)
        m_cv.notify_one();
    else
        m_cv.notify_all();
}

bool CCancellableSemaphore::Acquire()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [&] { return m_cancelled || m_count > 0; });
    if (m_cancelled)
        return false;
    --m_count;
    return true;
}

void CCancellableSemaphore::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = true;
    }
    m_cv.notify_all();
}

int CCancellableSemaphore::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}
