/*
 * Answers the network output's per-ping questions by reading channels of the sounder it was built
 * with. Each channel method looks the channel up by index and reports false or 0 when there is
 * none. The sound velocity and water temperature come from values taken from the output ping at
 * construction, not from a channel.
 */
#include "outputs/EchoSounderPingSource.h"

#include "engine/Channel.h"
#include "sounder/EchoSounder.h"
#include "transceivers/Transceiver.h"

int CEchoSounderPingSource::GetChannelCount()
{
    return m_sounder.GetChannelCount();
}

bool CEchoSounderPingSource::GetChannelPing(int index, SQYNetChannelPing& out)
{
    CChannel* ch = m_sounder.GetChannel(index);
    if (!ch)
        return false;
    out.pingTime = ch->GetPingTime();
    out.depth = ch->GetBottomDepth();
    out.second = ch->GetBottomLevelValue();
    const ChannelParameters p = ch->GetParameters();
    out.transducerDepth = p.TransducerDepth;
    out.pulseLength = p.PulseLength;
    out.frequency = ch->GetFrequency();
    out.soundVelocity = ch->GetSoundVelocity();
    const CTransceiver* transceiver = ch->GetTransceiver();
    // Without a transceiver, the transceiver's sound velocity falls back to the channel's own, so
    // both fields then hold the same value.
    out.transceiverSoundVelocity = transceiver ? transceiver->GetSoundVelocity() : out.soundVelocity;
    out.heave = ch->GetLastPingValue();
    // The transducer's own name, not the channel's description ("38 kHz").
    out.transducer = transceiver ? transceiver->GetTransducerName(ch) : std::string();
    // The ping motion fills six values, and only the first three are narrowed to float for the
    // message.
    double motion[6];
    ch->GetPingMotion(motion);
    for (std::size_t i = 0; i < 3; ++i)
        out.motion[i] = static_cast<float>(motion[i]);
    return true;
}

bool CEchoSounderPingSource::GetSamples(int index, std::int16_t* out, int n, double length, double start, int tvg,
                                        int reference)
{
    CChannel* ch = m_sounder.GetChannel(index);
    // The && stops at a missing channel, so false comes back without asking for samples.
    return ch && ch->GetPingSamples(out, n, length, start, tvg, reference);
}

int CEchoSounderPingSource::GetSingleTargets(int index, std::vector<std::array<float, 5>>& out)
{
    // The vector is cleared first, so every early return of 0 leaves it empty.
    out.clear();
    CChannel* ch = m_sounder.GetChannel(index);
    if (!ch)
        return 0;
    SingleTargetRecord record;
    // A ping whose detection could not run has no targets to send.
    if (ch->GetSingleTargets(record) == 0)
        return 0;
    // Each target's five values are narrowed to float. The returned count matches the number of
    // entries added, and a count of zero or less adds nothing.
    for (int t = 0; t < record.Count; ++t) {
        const auto v = record.Targets[static_cast<std::size_t>(t)].Values();
        out.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                       static_cast<float>(v[3]), static_cast<float>(v[4])});
    }
    return record.Count;
}

double CEchoSounderPingSource::GetEnvironmentSoundVelocity()
{
    return m_soundVelocity;
}

bool CEchoSounderPingSource::GetWaterTemperature(double& celsius)
{
    // Without a valid reading, celsius is left as the caller had it.
    if (!m_waterTemperature)
        return false;
    celsius = *m_waterTemperature;
    return true;
}
