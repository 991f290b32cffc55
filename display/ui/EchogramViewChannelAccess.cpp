/*
 * Forwards each reading and setting of the echogram view to the channel its document holds at the
 * moment of the call, fetched anew through Channel(). When the document or its channel is missing,
 * it answers with a neutral value (false, 0, no change). The second side comes instead from the
 * external depth table given at construction, through a static reader that needs no instance. Ping
 * time and trawl values are built here from the channel's raw 32-bit words.
 */
#include "display/ui/EchogramViewChannelAccess.h"

#include "display/EchogramDoc.h"
#include "display/EchogramPicture.h"
#include "engine/Channel.h"
#include "sensors/ExternalDepth.h"

#include <cstring>
#include <memory>

bool CEchogramViewChannelAccess::ReadSecondSide(const CExternalDepth* table, const std::string& name,
                                                std::vector<std::int16_t>& samples)
{
    // Without a table there is no second side, and samples is left as it was.
    if (table == nullptr)
        return false;
    // A copy of the entry: the table is written on the ping-data thread.
    auto entry = std::make_unique<CExternalDepth::SourceEntry>();
    // With no entry of that name the result is false and samples is not touched.
    if (!table->FindSource(name, *entry))
        return false;
    // The copy's block is unpacked into 16-bit samples, kBlockWords words of it, so the table
    // itself is not read after FindSource returns.
    EchogramMapping::UnpackSampleBlock(entry->block.data(), CExternalDepth::kBlockWords, samples);
    return true;
}

CChannel* CEchogramViewChannelAccess::Channel() const
{
    // A null document yields no channel, and every caller then returns its neutral value.
    return m_document ? m_document->GetChannel() : nullptr;
}

void CEchogramViewChannelAccess::GetColorScale(CColorScaleSettings& scale)
{
    if (CChannel* channel = Channel())
        channel->GetColorScale(scale);
}

bool CEchogramViewChannelAccess::GetDepth(double& depth)
{
    // The column drawn is of a ping the ping-data thread has processed; the
    // channel may hold the next one already, which is that thread's to
    // process and hand on.
    CChannel* channel = Channel();
    return channel && channel->GetProcessedBottom(depth);
}

bool CEchogramViewChannelAccess::IsSkipping()
{
    CChannel* channel = Channel();
    // Only a skip value of exactly 1 counts as skipping; any other value reads as drawing.
    return channel && channel->GetSkip() == 1;
}

void CEchogramViewChannelAccess::SetSlopeHistorySize(int columns)
{
    if (CChannel* channel = Channel())
        channel->SetSlopeHistorySize(columns);
}

int CEchogramViewChannelAccess::GetSlopeHalfPointCount()
{
    CChannel* channel = Channel();
    return channel ? channel->GetSlopeHalfPointCount() : 0;
}

void CEchogramViewChannelAccess::UpdateSlopeValidity(bool valid)
{
    if (CChannel* channel = Channel())
        channel->UpdateSlopeValidity(valid);
}

bool CEchogramViewChannelAccess::GetSlopeAngle(double& degrees)
{
    CChannel* channel = Channel();
    return channel && channel->GetSlopeAngle(degrees);
}

bool CEchogramViewChannelAccess::GetSecondSide(const std::string& name, std::vector<std::int16_t>& samples)
{
    return ReadSecondSide(m_table, name, samples);
}

std::uint64_t CEchogramViewChannelAccess::GetPingTime()
{
    CChannel* channel = Channel();
    if (!channel)
        return 0;
    std::uint32_t low = 0, high = 0;
    channel->GetPingCounters(low, high);
    // The two counters form one 64-bit time with the high word on top: high 1 and low 5 give
    // 4294967301.
    return static_cast<std::uint64_t>(high) << 32 | low;
}

double CEchogramViewChannelAccess::GetSoundVelocity()
{
    CChannel* channel = Channel();
    return channel ? channel->GetSoundVelocity() : 0.0;
}

double CEchogramViewChannelAccess::GetThreshold(int selector)
{
    CChannel* channel = Channel();
    return channel ? channel->GetValueBySelector(selector) : 0.0;
}

void CEchogramViewChannelAccess::SetThreshold(int selector, double level)
{
    if (CChannel* channel = Channel())
        channel->SetValueBySelector(selector, level);
}

double CEchogramViewChannelAccess::GetBeamAngle()
{
    CChannel* channel = Channel();
    return channel ? channel->GetBeamAngle() : 0.0;
}

bool CEchogramViewChannelAccess::IsSlopeEnabled()
{
    CChannel* channel = Channel();
    return channel && channel->IsSlopeEnabled();
}

bool CEchogramViewChannelAccess::GetSlopeHistoryValue(int placesBack, double& value)
{
    CChannel* channel = Channel();
    return channel && channel->GetSlopeHistoryValue(placesBack, value);
}

double CEchogramViewChannelAccess::GetSlopeDistance(int a, int b)
{
    CChannel* channel = Channel();
    return channel ? channel->GetSlopeDistance(a, b) : 0.0;
}

void CEchogramViewChannelAccess::GetTrawl(bool& depthValid, double& depth, bool& openingValid, double& opening)
{
    // Both flags are cleared first, so a missing channel reports no trawl values at all.
    depthValid = openingValid = false;
    CChannel* channel = Channel();
    if (!channel)
        return;
    // Words 0 and 4 flag the depth (words 2, 3) and the opening (6, 7), each
    // a double in two words, low word first.
    std::uint32_t words[8] = {};
    channel->GetStatusWords(words);
    auto value = [&words](int at) {
        // Two consecutive words form the double's bit pattern, with word at+1 as the upper half;
        // memcpy reinterprets the bits without an aliasing cast.
        const std::uint64_t bits = static_cast<std::uint64_t>(words[at + 1]) << 32 | words[at];
        double d = 0.0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    depthValid = words[0] != 0;
    // An unflagged value reads as 0 rather than whatever the words hold.
    depth = depthValid ? value(2) : 0.0;
    openingValid = words[4] != 0;
    opening = openingValid ? value(6) : 0.0;
}
