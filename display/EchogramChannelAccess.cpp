/*
 * Each method passes its call on to m_c, with few adaptations. GetTrawl rebuilds two doubles from
 * status words, GetBottomDepth zeroes its output before asking, IsNoiseCompensationOn turns a
 * number into a bool, and SetBottomDetectorMode supplies fixed leading arguments.
 */
#include "display/EchogramChannelAccess.h"

#include "engine/Channel.h"

#include <cstring>

std::string CEchogramChannelAccess::GetSourceName() const
{
    return m_c.GetSourceName();
}

void CEchogramChannelAccess::SetFirstEchogramType(int type)
{
    m_c.SetFirstEchogramType(type);
}

void CEchogramChannelAccess::SetEchogramStartRange(double r)
{
    m_c.SetEchogramStartRange(r);
}

void CEchogramChannelAccess::SetEchogramStopRange(double r)
{
    m_c.SetEchogramStopRange(r);
}

void CEchogramChannelAccess::SetEchogramMode(int mode)
{
    m_c.SetEchogramMode(mode);
}

void CEchogramChannelAccess::SetEchogramInfo(bool s, bool p, const std::string& n, bool sl)
{
    m_c.SetEchogramInfo(s, p, n, sl);
}

void CEchogramChannelAccess::SetEchogramValue(double v)
{
    m_c.SetEchogramValue(v);
}

void CEchogramChannelAccess::AccumulateFlag(int flag)
{
    m_c.AccumulateFlag(flag);
}

void CEchogramChannelAccess::GetTrawl(bool& depthValid, double& depth, bool& openingValid, double& opening) const
{
    // Word 0 flags the trawl depth in words 2..3, word 4 the opening in 6..7.
    std::uint32_t w[8] = {};
    m_c.GetStatusWords(w);
    auto asDouble = [](const std::uint32_t* p) {
        // The lower-numbered word holds the low 32 bits; memcpy copies the bit pattern into the
        // double without breaking aliasing rules.
        const std::uint64_t bits = static_cast<std::uint64_t>(p[0]) | (static_cast<std::uint64_t>(p[1]) << 32);
        double d;
        static_assert(sizeof d == sizeof bits);
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    depthValid = w[0] != 0;
    depth = asDouble(w + 2);
    openingValid = w[4] != 0;
    opening = asDouble(w + 6);
}

bool CEchogramChannelAccess::GetPingSamples(std::int16_t* out, int n, double range, double start, int type,
                                            int reference)
{
    return m_c.GetPingSamples(out, n, range, start, type, reference);
}

bool CEchogramChannelAccess::CopyPingSamples(SColumnSamples& copy, int n, double range, double start, int type,
                                             int reference)
{
    return m_c.CopyPingSamples(copy, n, range, start, type, reference);
}

bool CEchogramChannelAccess::GetBottomDepth(double& depth)
{
    // Zeroed first so the caller gets 0 if ProcessPing leaves the depth unwritten.
    depth = 0.0;
    return m_c.ProcessPing(&depth, nullptr);
}

double CEchogramChannelAccess::FindLevelStep(double ms)
{
    return m_c.FindLevelStep(ms);
}

bool CEchogramChannelAccess::IsNoiseCompensationOn() const
{
    // Any nonzero setting counts as on.
    return m_c.GetNoiseCompensation() != 0;
}

bool CEchogramChannelAccess::WantsFilterValues() const
{
    return m_c.WantsFilterValues();
}

void CEchogramChannelAccess::TakeFilterValues(const std::array<int, 5>& values)
{
    m_c.TakeFilterValues(values);
}

void CEchogramChannelAccess::RequestFilterValues()
{
    m_c.RequestFilterValues();
}

void CEchogramChannelAccess::SetBottomDetectorMode(bool externalDepth, const std::string& sourceName)
{
    // The first two arguments are always 0 and an empty string; the bool travels as 1 or 0.
    m_c.SetBottomDetectorMode(0, std::string(), externalDepth ? 1 : 0, sourceName);
}

void CEchogramChannelAccess::UpdateDocument(IEchoIntegrator& integrator)
{
    m_c.UpdateDocument(integrator);
}
