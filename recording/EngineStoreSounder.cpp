/*
 * Answers the recorder's questions about a running sounder by reading its channels and their
 * transceivers through m_sounder, and forwards the values the application holds (program name,
 * motion offsets, tide, position, heading, sound velocity, file version) through m_app. Replay
 * details come from transceiver 0's recorded texts and integer. GetPingChannel fills SSampleData
 * from per-channel blocks in m_blocks, which are refilled when the same channel index is asked
 * again. Each index-based getter answers false when the sounder has no channel at that index.
 */
#include "recording/EngineStoreSounder.h"

#include "engine/Channel.h"
#include "sounder/EchoSounder.h"
#include "transceivers/Transceiver.h"

namespace zv::recording {

CEngineStoreSounder::CEngineStoreSounder(CEchoSounder& sounder, const TRoleLink<IStoreApplication>& application)
    : m_sounder(sounder), m_app(application)
{}

bool CEngineStoreSounder::IsReplaying() const
{
    return m_sounder.GetMode() == CEchoSounder::kReplay;
}

int CEngineStoreSounder::ReplaySaveDataOption() const
{
    // The replay option is read from the first transceiver only; with no transceiver the answer is
    // 0.
    CTransceiver* t = m_sounder.GetTransceiver(0);
    return t ? t->GetRecordedInteger3() : 0;
}

void CEngineStoreSounder::GetReplayNames(std::string& folder, std::string& name, std::string& text1,
                                         std::string& text2) const
{
    // The outputs are cleared first so that a sounder without a transceiver yields four empty
    // strings.
    folder.clear();
    name.clear();
    text1.clear();
    text2.clear();
    CTransceiver* t = m_sounder.GetTransceiver(0);
    if (!t)
        return;
    const std::string path = t->GetRecordedText1();
    // Splits at the last slash of either kind: "C:\data\a.raw" gives folder "C:\data\" (separator
    // kept) and name "a.raw"; a path without a separator gives an empty folder and the whole path
    // as name.
    const auto slash = path.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    text1 = t->GetRecordedText2();
    text2 = t->GetRecordedText3();
}

std::string CEngineStoreSounder::ProgramName() const
{
    return m_app->ProgramName();
}

void CEngineStoreSounder::MotionOffsets(double& x, double& y, double& z) const
{
    // The offsets start at 0 whatever the application writes into them.
    x = y = z = 0.0;
    m_app->MotionOffsets(x, y, z);
}

std::size_t CEngineStoreSounder::ChannelCount() const
{
    const int n = m_sounder.GetChannelCount();
    // A negative channel count from the sounder becomes 0.
    return n > 0 ? std::size_t(n) : 0;
}

bool CEngineStoreSounder::GetConfigChannel(std::size_t index, SConfigChannel& out) const
{
    CChannel* ch = m_sounder.GetChannel(int(index));
    // The configuration comes from the transceiver, so a channel without one is reported as
    // unavailable.
    if (!ch || !ch->GetTransceiver())
        return false;
    std::string description, name;
    double frequency = 0, bandwidth = 0, soundVelocity = 0, temperature = 0;
    int beamType = 0;
    // Reset so that fields the code below does not set keep their defaults.
    out = SConfigChannel{};
    // The transceiver writes gain, beam angles, widths, sensitivities and offsets straight into
    // out; description, frequency, bandwidth, sound velocity and temperature land in discarded
    // locals.
    if (!ch->GetTransceiver()->GetChannelParameters(ch, description, name, frequency, out.gain, out.twoWayBeamAngle,
                                                    bandwidth, out.beamWidthAlong, out.beamWidthAthwart,
                                                    out.angleSensAlong, out.angleSensAthwart, out.angleOffsetAlong,
                                                    out.angleOffsetAthwart, beamType, soundVelocity, temperature))
        return false;
    const ChannelParameters p = ch->GetParameters();
    out.id = name;
    out.beamType = std::uint32_t(beamType);
    // The frequency is the channel's own, not the one the transceiver reported.
    out.frequency = ch->GetFrequency();
    out.transducerX = p.TransducerX;
    out.transducerY = p.TransducerY;
    out.transducerZ = p.TransducerZ;
    out.transducerPitch = p.TransducerPitch;
    out.transducerRoll = p.TransducerRoll;
    out.transducerAzimuth = p.TransducerAzimuth;
    return true;
}

bool CEngineStoreSounder::GetPingChannel(std::size_t index, SSampleData& out)
{
    CChannel* ch = m_sounder.GetChannel(int(index));
    if (!ch || !ch->GetTransceiver())
        return false;
    // The block list grows on demand: asking for index 3 with one block held resizes it to four.
    if (m_blocks.size() <= index)
        m_blocks.resize(index + 1);
    SBlocks& b = m_blocks[index];

    CChannel::ParameterCopy& copy = b.copy;
    // The channel fills the reused block with its parameters, power and angle samples.
    ch->GetChannelParameters(copy);
    std::string description, name;
    double frequency = 0, gain = 0, beam = 0, bandwidth = 0, bw1 = 0, bw2 = 0, s1 = 0, s2 = 0, o1 = 0, o2 = 0;
    double soundVelocity = 0, temperature = 0;
    int beamType = 0;
    CTransceiver* t = ch->GetTransceiver();
    // Of the transceiver's answers, only bandwidth, soundVelocity and temperature are used below.
    t->GetChannelParameters(ch, description, name, frequency, gain, beam, bandwidth, bw1, bw2, s1, s2, o1, o2, beamType,
                            soundVelocity, temperature);

    out = SSampleData{};
    SSampleHeader& h = out.header;
    h.time = ch->GetPingTime();
    h.draught = copy.Parameters.TransducerDepth;
    h.frequency = copy.Frequency;
    h.power = copy.Parameters.TransmitPower;
    h.pulseDuration = copy.Parameters.PulseLength;
    h.bandwidth = bandwidth;
    h.sampleInterval = copy.Parameters.SampleInterval;
    h.soundVelocity = soundVelocity;
    h.absorption = copy.Parameters.Absorption;
    // The copied motion array holds heave, roll1, pitch1, roll2 and pitch2 in that order.
    h.heave = copy.Motion[0];
    h.roll1 = copy.Motion[1];
    h.pitch1 = copy.Motion[2];
    h.roll2 = copy.Motion[3];
    h.pitch2 = copy.Motion[4];
    h.temperature = temperature;
    h.tide = m_app->Tide();

    out.power = copy.Power;
    // The angle words go to the file as they are; a signed view of the
    // unsigned words reads the same bytes.
    if (!copy.Angles.empty())
        out.angle = std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(copy.Angles.data()),
                                                  copy.Angles.size());
    // Cleared every ping so that a transceiver that stops recording traces leaves no earlier
    // traces behind; out's traces then stay empty from the reset above.
    b.trace1.clear();
    b.trace2.clear();
    if (t->Traits().recordsTraces) {
        ch->GetTraceBuffers(b.traces);
        // The channel's double traces are narrowed to floats here.
        b.trace1.assign(b.traces.First.begin(), b.traces.First.end());
        b.trace2.assign(b.traces.Second.begin(), b.traces.Second.end());
        out.trace1 = b.trace1;
        out.trace2 = b.trace2;
    }
    return true;
}

bool CEngineStoreSounder::GetChannelDepth(std::size_t index, SDepthEntry& out)
{
    CChannel* ch = m_sounder.GetChannel(int(index));
    // Reset before the check, so a missing channel still leaves a zeroed entry.
    out = SDepthEntry{};
    if (!ch)
        return false;
    double depth = 0.0, second = 0.0;
    // When the channel finds no depth, the call still succeeds and the entry keeps depth and
    // second at 0.
    if (ch->ProcessPing(&depth, &second)) {
        out.depth = depth;
        out.second = second;
    }
    return true;
}

bool CEngineStoreSounder::GetProductChannel(std::size_t index, SProductChannel& out) const
{
    CChannel* ch = m_sounder.GetChannel(int(index));
    if (!ch)
        return false;
    out = SProductChannel{};
    out.name = ch->GetChannelName();
    out.frequency = ch->GetFrequency();
    const int count = ch->GetSampleCount();
    // A negative sample count becomes 0.
    out.sampleCount = count > 0 ? std::uint32_t(count) : 0;
    out.rangePerSample = ch->GetParameters().SampleDistance;
    out.soundVelocity = ch->GetSoundVelocity();
    out.firstEchogramType = ch->GetFirstEchogramType();
    out.lastPingTime = ch->GetPingTime();
    out.side = ch->GetEchogramSide();
    return true;
}

bool CEngineStoreSounder::GetPingSamples(std::size_t index, std::int16_t* out, int n, double range, double start,
                                         int type, int reference)
{
    CChannel* ch = m_sounder.GetChannel(int(index));
    // False for a missing channel; otherwise the channel's own answer.
    return ch && ch->GetPingSamples(out, n, range, start, type, reference);
}

bool CEngineStoreSounder::PositionAtTime(FileTime time, double& first, double& second) const
{
    return m_app->PositionAtTime(time, first, second);
}

double CEngineStoreSounder::HeadingAtTime(FileTime time) const
{
    return m_app->HeadingAtTime(time);
}

double CEngineStoreSounder::SoundVelocity() const
{
    return m_app->SoundVelocity();
}

std::string CEngineStoreSounder::FileVersionText() const
{
    return m_app->FileVersion();
}

}  // namespace zv::recording
