// The round memory all channels of a sounder share: which channel's ping
// time stands for the round of pings the sounder handed every unit.
#pragma once

#include <cstdint>
#include <mutex>

class CChannelPingRound
{
public:
    // A channel took its ping of the round that the sounder hands every unit
    // with roundTime; its own ping time may differ (a unit of its own, a ping
    // moved onto another transmission). Returns the own time of the first
    // channel that took a ping of this round, which the channels' depths
    // carry as the round's ping. Any channel's thread, under its lock.
    std::uint64_t NoteChannelPing(std::uint64_t roundTime, std::uint64_t channelTime);

private:
    std::mutex m_lock;
    std::uint64_t m_roundTime = 0;
    std::uint64_t m_firstChannelPingTime = 0;
    bool m_roundSeen = false;
};
