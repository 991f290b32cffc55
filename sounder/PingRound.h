// One round of pings as the sounder made it: which channels took a ping of
// it, the round's one time, and which channels' units are lost. The
// ping-data thread makes it once a round, after the units have closed their
// pings, and hands it to the recorder, the outputs and the documents, which
// read the round here rather than each channel's state: a channel whose unit
// made no ping still holds its last one, of a time long past.
//
// A channel is known by its place among all the sounder's channels, which
// is also its id (CChannel::GetChannelId).
//
// Threads: a plain value. The ping-data thread replaces its round every
// round, so a reader on another thread keeps a copy of what it needs.
#pragma once

#include <cstdint>
#include <vector>

class CPingRound
{
public:
    struct SChannel
    {
        // The channel took a ping of the round.
        bool pinged = false;
        // The channel's unit is lost (CTransceiver::IsLost).
        bool unitLost = false;
    };

    CPingRound() = default;
    // time: that of a ping made in the round (a file time), 0 when none was
    // made; a round without a time has no channel that took a ping of it.
    CPingRound(std::uint64_t time, std::vector<SChannel> channels);

    // The round's time, which every product of the round carries; 0 when no
    // ping was made in it.
    std::uint64_t GetTime() const { return m_time; }
    // Whether a ping was made in the round: some channel took one.
    bool IsMade() const { return m_firstPinged >= 0; }
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    // False for a channel the round does not have.
    bool Pinged(int channel) const;
    bool IsUnitLost(int channel) const;
    bool AnyUnitLost() const;
    // The first channel that took a ping of the round; -1 when none did.
    int GetFirstPinged() const { return m_firstPinged; }

private:
    std::uint64_t m_time = 0;
    std::vector<SChannel> m_channels;
    int m_firstPinged = -1;
};
