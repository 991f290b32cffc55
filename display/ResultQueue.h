// Pings' results on their way from the ping thread to the views of a
// document, oldest first. Each result is numbered from 1 as it is queued
// (its `number` member); a user-interface thread so far behind that
// `capacity` wait loses the oldest. Its own lock guards the queue alone,
// so that the ping thread never waits for a view's drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

template <typename Result>
class CResultQueue
{
public:
    explicit CResultQueue(std::size_t capacity) : m_capacity(capacity) {}

    // Numbers the result and queues it (ping thread).
    void Push(Result result)
    {
        std::lock_guard lock(m_lock);
        if (m_results.size() >= m_capacity)
            m_results.pop_front();
        result.number = ++m_count;
        m_results.push_back(std::move(result));
    }
    // The number of the newest result queued; 0 before the first.
    std::uint64_t Newest() const
    {
        std::lock_guard lock(m_lock);
        return m_count;
    }
    // The oldest waiting result into `out` when its number is at most
    // upTo; false, out untouched, when none is.
    bool TakeUpTo(std::uint64_t upTo, Result& out)
    {
        std::lock_guard lock(m_lock);
        if (m_results.empty() || m_results.front().number > upTo)
            return false;
        out = std::move(m_results.front());
        m_results.pop_front();
        return true;
    }
    std::size_t Size() const
    {
        std::lock_guard lock(m_lock);
        return m_results.size();
    }
    // Runs f on the waiting results, oldest first, under the lock; what f
    // returns.
    template <typename F>
    decltype(auto) WithWaiting(F&& f)
    {
        std::lock_guard lock(m_lock);
        return std::forward<F>(f)(m_results);
    }

private:
    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    std::deque<Result> m_results;
    std::uint64_t m_count = 0;
};
