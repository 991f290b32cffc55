/*
 * Tracks, for each channel slot, how many samples of the current ping are expected and received,
 * and decides when every installed slot holds a whole ping. Arm sets the expectation, and Begin
 * marks the slot started and records the ping's first start time. Room and Took bound and count
 * each intake, and Finish or Clear end the ping.
 */
#include "transceivers/WholePingIntake.h"

#include "engine/Channel.h"

#include <algorithm>

void CWholePingIntake::Install(int slot, CChannel* channel)
{
    (*this)[slot] = Slot{};
    (*this)[slot].channel = channel;
}

void CWholePingIntake::Arm(int slot, std::uint32_t expected)
{
    Slot& s = (*this)[slot];
    if (!s.channel)
        return;
    DropTaken(s);
    // At least one sample, so an armed slot never counts as whole before it has taken anything.
    s.expected = std::max<std::uint32_t>(expected, 1);
    s.blocks = 0;
    s.inProgress = false;
    s.waiting = true;
}

void CWholePingIntake::Begin(int slot, std::uint64_t now)
{
    Slot& s = (*this)[slot];
    if (!s.channel)
        return;
    // Zero means no ping has started, so only the first slot to begin sets the start time.
    if (m_pingStart == 0)
        m_pingStart = now;
    s.waiting = false;
    s.inProgress = true;
}

std::uint32_t CWholePingIntake::Room(int slot, std::uint32_t count) const
{
    const Slot& s = At(slot);
    // For example, expected 1000, received 900 and count 300 give room 100; an overfilled slot
    // gives 0.
    const std::uint32_t still = s.expected > s.received ? s.expected - s.received : 0;
    return std::min(count, still);
}

void CWholePingIntake::Took(int slot, std::uint32_t n)
{
    Slot& s = (*this)[slot];
    s.received += n;
    ++s.blocks;
}

bool CWholePingIntake::Whole() const
{
    return std::all_of(m_slots.begin(), m_slots.end(),
                       [](const Slot& s) { return !s.channel || (!s.waiting && s.received >= s.expected); });
}

std::uint64_t CWholePingIntake::Finish()
{
    for (Slot& s : m_slots) {
        // received is reset without dropping input, while expected stays for the next ping.
        s.inProgress = false;
        s.received = 0;
    }
    const std::uint64_t start = m_pingStart;
    m_pingStart = 0;
    return start;
}

bool CWholePingIntake::Clear()
{
    bool busy = false;
    for (Slot& s : m_slots) {
        if (!s.channel)
            continue;
        busy = busy || s.waiting || s.inProgress;
        DropTaken(s);
        s.waiting = false;
        s.inProgress = false;
    }
    m_pingStart = 0;
    return busy;
}

void CWholePingIntake::DropTaken(Slot& s)
{
    // A slot may have taken all it expected while another takes on: what
    // it took belongs to the ping all the same.
    if (s.received > 0)
        s.channel->DropInput();
    s.received = 0;
}

void CWholePingIntake::Drop()
{
    for (Slot& s : m_slots)
        if (s.channel)
            s.channel->DropInput();
}

bool CWholePingIntake::Busy() const
{
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [](const Slot& s) { return s.channel && (s.waiting || s.inProgress); });
}
