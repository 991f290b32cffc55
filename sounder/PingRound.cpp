/*
 * Builds a round once, fixing each channel's pinged flag and the first pinged channel, so later
 * queries only read.
 */
#include "sounder/PingRound.h"

#include <algorithm>
#include <utility>

CPingRound::CPingRound(std::uint64_t time, std::vector<SChannel> channels)
    : m_time(time), m_channels(std::move(channels))
{
    for (int i = 0; i < GetChannelCount(); ++i) {
        SChannel& c = m_channels[static_cast<std::size_t>(i)];
        // A ping without a time is no ping the round can hand on.
        c.pinged = c.pinged && time != 0;
        // Only the lowest pinged index is kept. When no channel is pinged, -1 stays and IsMade is
        // false.
        if (c.pinged && m_firstPinged < 0)
            m_firstPinged = i;
    }
}

bool CPingRound::Pinged(int channel) const
{
    // A channel outside the vector, a negative one included, reads as not pinged instead of
    // indexing past the end.
    return channel >= 0 && channel < GetChannelCount() && m_channels[static_cast<std::size_t>(channel)].pinged;
}

bool CPingRound::IsUnitLost(int channel) const
{
    return channel >= 0 && channel < GetChannelCount() && m_channels[static_cast<std::size_t>(channel)].unitLost;
}

bool CPingRound::AnyUnitLost() const
{
    return std::any_of(m_channels.begin(), m_channels.end(), [](const SChannel& c) { return c.unitLost; });
}
