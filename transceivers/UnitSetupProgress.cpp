/*
 * Classifies each set-up message by its text and type, and moves the atomic mask only when the
 * step arrives in order, so that only the full sequence reaches kComplete.
 */
#include "transceivers/UnitSetupProgress.h"

#include <string>

CUnitSetupProgress::Step CUnitSetupProgress::Take(const qy42::Information& message)
{
    const std::string& t = message.text;
    if (t == "Programming succeeded.")
        return Step::ProgrammingSucceeded;
    if (t == "HC") {
        m_mask = 1;
        return Step::HardwareConfigured;
    }
    if (t == "HD") {
        m_mask = 0;
        return Step::Halted;
    }
    if (t == "RC#" && message.type == 4) {
        if (m_mask.load() == 1)
            m_mask = 3;
        return Step::ReceiveConfigured;
    }
    // The text must be exactly 13 characters, such as "rx2filter.txt", whose digit 2 sets 4 << 2 =
    // 16. The four filters add 4+8+16+32 to 3, giving the 63 that "SYNC" needs.
    if (message.type == 3 && t.size() == 13 && t.compare(0, 2, "rx") == 0 && t.compare(3, 10, "filter.txt") == 0 &&
        t[2] >= '0' && t[2] <= '3') {
        m_mask = m_mask.load() | (4 << (t[2] - '0'));
        return Step::FilterLoaded;
    }
    if (t == "SYNC" && message.type == 4) {
        if (m_mask.load() == 63)
            m_mask = 127;
        return Step::Synchronised;
    }
    if (t == "TC" && message.type == 4) {
        if (m_mask.load() == 127)
            m_mask = kComplete;
        return m_mask.load() == kComplete ? Step::Complete : Step::Incomplete;
    }
    return Step::Other;
}
