// A counting semaphore whose waits a stop ends: the ping-ready count and the
// single-step gate of the running sounder, which its destructor cancels so
// that neither worker waits for a ping that will never come.
#pragma once

#include <condition_variable>
#include <mutex>

class CCancellableSemaphore
{
public:
    explicit CCancellableSemaphore(int maximum) : m_max(maximum) {}
    void Release(int n = 1);
    // False once cancelled.
    bool Acquire();
    void Cancel();
    int GetCount() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    int m_count = 0;
    const int m_max;
    bool m_cancelled = false;
};
