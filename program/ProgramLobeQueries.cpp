/*
 * Reads the program's file version, and one channel's lobe items from its transceiver in the
 * running sounder. A missing sounder, channel or transceiver, or a failed parameter read, yields
 * no items at all.
 */
#include "program/ProgramLobeQueries.h"

#include "app/SounderIdentity.h"
#include "engine/Channel.h"
#include "sounder/OperationControl.h"
#include "transceivers/Transceiver.h"

namespace app {

std::string CProgramLobeQueries::FileVersion() const
{
    return m_identity.FileVersionText();
}

std::optional<SLobeChannelItems> CProgramLobeQueries::ChannelItems(int index) const
{
    const CEchoSounder* sounder = m_operation.GetEchoSounder();
    const CChannel* channel = sounder ? sounder->GetChannel(index) : nullptr;
    const CTransceiver* transceiver = channel ? channel->GetTransceiver() : nullptr;
    if (!transceiver)
        return std::nullopt;
    std::string description, name;
    // These locals only receive outputs that the lobe items do not carry; they are dropped when
    // the method returns.
    double frequency = 0.0, twoWayBeamAngle = 0.0, bandwidth = 0.0, soundVelocity = 0.0, temperature = 0.0;
    int beamType = 0;
    SLobeChannelItems items;
    // Gain, beam widths, angle sensitivities and offsets are written straight into items; if this
    // read fails, the partly filled items are discarded.
    if (!transceiver->GetChannelParameters(
            channel, description, name, frequency, items.gain, twoWayBeamAngle, bandwidth, items.beamWidthAlongship,
            items.beamWidthAthwartship, items.angleSensitivityAlongship, items.angleSensitivityAthwartship,
            items.offsetAlongship, items.offsetAthwartship, beamType, soundVelocity, temperature))
        return std::nullopt;
    // Only the pulse length is kept from this read; its power, gain and depth outputs go unused,
    // and the gain stays as the parameter read gave it.
    double txPower = 0.0, gain = 0.0, transducerDepth = 0.0;
    transceiver->GetChannelValues(channel, items.pulseLength, txPower, gain, transducerDepth);
    items.maxPower = transceiver->GetMaxPower(channel);
    return items;
}

}  // namespace app
