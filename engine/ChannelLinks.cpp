/*
 * Routes the water-model calls to the environment when one is set, and otherwise answers with 1500
 * m/s, no real profile and depth 0. It also keeps the round memory that names the first channel
 * ping of each round.
 */
#include "engine/ChannelLinks.h"

#include "base/EchosounderError.h"
#include "sensors/Environment.h"

double IChannelLinks::GetSoundVelocity() const
{
    return m_environment ? m_environment->GetSoundVelocity() : 1500.0;
}

bool IChannelLinks::IsRealSvp() const
{
    return m_environment && m_environment->IsRealSvp();
}

double IChannelLinks::GetDepthFromTravelTime(double oneWaySeconds, double startDepth) const
{
    return m_environment ? m_environment->GetDepthFromTravelTime(oneWaySeconds, startDepth) : 0.0;
}

std::uint64_t IChannelLinks::NoteChannelPing(std::uint64_t roundTime, std::uint64_t channelTime)
{
    std::lock_guard lock(m_roundLock);
    // The first call, or a new round time, records this channel's own time; later calls in the
    // same round return that time unchanged.
    if (!m_roundSeen || roundTime != m_roundTime) {
        m_roundSeen = true;
        m_roundTime = roundTime;
        m_firstChannelPingTime = channelTime;
    }
    return m_firstChannelPingTime;
}

void IChannelLinks::FatalError(const char* source, int line, const std::string& text)
{
    EchosounderFatalError(source, line, "%s", text.c_str());
}
