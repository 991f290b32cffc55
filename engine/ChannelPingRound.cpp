/*
 * Records the first channel's ping time of each round; the lock makes the check and the set one
 * step.
 */
#include "engine/ChannelPingRound.h"

std::uint64_t CChannelPingRound::NoteChannelPing(std::uint64_t roundTime, std::uint64_t channelTime)
{
    std::lock_guard lock(m_lock);
    if (!m_roundSeen || roundTime != m_roundTime) {
        m_roundSeen = true;
        m_roundTime = roundTime;
        m_firstChannelPingTime = channelTime;
    }
    return m_firstChannelPingTime;
}
