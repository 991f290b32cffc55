/*
 * Applies the two pacing rules the trigger thread asks for before each ping. Only the schedule's
 * start (m_next) is shared with other threads, and each NextTrigger writes it back.
 */
#include "sounder/PingPacer.h"

#include <algorithm>
#include <cmath>

namespace {

// An interval shorter than this that falls behind restarts from now instead
// of counting the missed triggers.
constexpr std::int64_t kShortestCatchUp = 10 * 10000;  // 10 ms

}  // namespace

CPingPacer::SLoadSleep CPingPacer::NextLoadSleep(double load)
{
    bool sample = false;
    if (load == m_lastLoad) {
        // The count keeps going across repeats, so the fifth, tenth and every later fifth equal
        // reading each ask for a new sample.
        sample = ++m_equalReadings % 5 == 0;
    } else {
        m_equalReadings = 0;
        if (load < 0.7)
            m_sleepMs = m_sleepMs * 0.8 - 5.0;
        else if (load > 0.8)
            m_sleepMs = m_sleepMs * 1.5 + 5.0;
        m_lastLoad = load;
    }
    m_sleepMs = std::round(std::clamp(m_sleepMs, 5.0, 300.0));
    return {static_cast<std::int64_t>(m_sleepMs), sample};
}

CPingPacer::SSchedule CPingPacer::NextTrigger(std::int64_t now, std::int64_t interval, std::int64_t correction)
{
    SSchedule s;
    s.next = m_next.load();
    if (s.next == 0)
        s.next = now;
    if (interval <= 0) {
        s.next = now;
    } else {
        s.next += interval + correction;
        if (s.next < now) {
            s.missed = true;
            // Example: with a 1 s interval (10,000,000) and the due time 2.5 s past, 25,000,000 /
            // 10,000,000 = 2, plus one, so three intervals are added and the trigger lands 0.5 s
            // ahead.
            if (interval < kShortestCatchUp)
                s.next = now;
            else
                s.next += ((now - s.next) / interval + 1) * interval;
        }
    }
    m_next = s.next;
    return s;
}
