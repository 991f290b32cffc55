/*
 * Keeps eight depth-source slots under one mutex, each with a name, a named depth and a separate
 * entry holding a depth, three integers, a validity word and a 1000-word sample block. Names are
 * set by slot number with the replay prefix removed, and name lookups then go to the first slot
 * whose name matches exactly. Slot-number reads of a channel's source ask the channel-depth link
 * outside the lock and cache its answer as the named depth. The "Geo" slot keeps whatever depth
 * was last stored for it by name.
 */
#include "sensors/ExternalDepth.h"

#include <algorithm>

namespace {
bool ValidIndex(int n)
{
    return n >= 0 && n < CExternalDepth::kSources;
}
}  // namespace

CExternalDepth::CExternalDepth(const TRoleLink<IChannelDepths>& channelDepths) : m_channelDepths(channelDepths) {}

std::string CExternalDepth::WithoutReplay(std::string name)
{
    // Names without "Replay" come back unchanged. Otherwise every "Replay " with its space is
    // erased, rescanning from the start, so "Replay Replay Ch1" becomes "Ch1", while "Ch1 Replay"
    // with no trailing space stays as it is.
    if (name.find("Replay") == std::string::npos)
        return name;
    static const std::string prefix = "Replay ";
    for (std::size_t at; (at = name.find(prefix)) != std::string::npos;)
        name.erase(at, prefix.size());
    return name;
}

int CExternalDepth::Find(const std::string& name) const
{
    // Unnamed entries are free slots, not a source called "".
    if (name.empty())
        return -1;
    // Slots may share a name, since SetSourceName does not check, and the lowest-numbered one
    // wins.
    for (int i = 0; i < kSources; ++i)
        if (m_names[static_cast<std::size_t>(i)] == name)
            return i;
    return -1;
}

int CExternalDepth::SetSourceName(int n, const std::string& name)
{
    if (!ValidIndex(n))
        return 0;
    std::lock_guard lock(m_lock);
    // Only the name changes: the slot's named depth and entry keep the values left by the previous
    // source.
    m_names[static_cast<std::size_t>(n)] = WithoutReplay(name);
    return 1;
}

double CExternalDepth::GetSource(int n, std::string& name) const
{
    if (!ValidIndex(n))
        return 0.0;
    std::lock_guard lock(m_lock);
    name = m_names[static_cast<std::size_t>(n)];
    return m_nameDepths[static_cast<std::size_t>(n)];
}

double CExternalDepth::GetCurrentDepth() const
{
    std::lock_guard lock(m_lock);
    return m_currentDepth;
}

void CExternalDepth::SetSlantOffset(double value)
{
    std::lock_guard lock(m_lock);
    // GetCurrentDepth and GetSlantOffset read back this one value.
    m_currentDepth = value;
}

int CExternalDepth::SetDepthByName(const std::string& name, double depth)
{
    // The key is stripped exactly as SetSourceName stored it; SetSource and the other entry calls
    // look names up as given.
    const std::string key = WithoutReplay(name);
    std::lock_guard lock(m_lock);
    const int i = Find(key);
    if (i < 0)
        return 0;
    m_nameDepths[static_cast<std::size_t>(i)] = depth;
    return 1;
}

double CExternalDepth::GetSourceDepth(int n, std::string& name)
{
    if (!ValidIndex(n))
        return 0.0;
    bool isGeo;
    {
        std::lock_guard lock(m_lock);
        // Only the name is read here. The "Geo" slot never asks a channel and returns its stored
        // named depth.
        isGeo = m_names[static_cast<std::size_t>(n)] == kGeoSource;
    }
    double depth = 0.0;
    // The channel is asked outside the lock: it may take locks of its own.
    const bool fromChannel = !isGeo && m_channelDepths->GetChannelDepth(n, depth);
    std::lock_guard lock(m_lock);
    // When the channel reports no depth, the previously stored named depth is returned unchanged.
    if (fromChannel)
        m_nameDepths[static_cast<std::size_t>(n)] = depth;
    name = m_names[static_cast<std::size_t>(n)];
    return m_nameDepths[static_cast<std::size_t>(n)];
}

int CExternalDepth::SetSource(const std::string& name, double depth, std::int32_t first, std::int32_t valid,
                              std::int32_t second, std::int32_t third)
{
    std::lock_guard lock(m_lock);
    const int i = Find(name);
    if (i < 0)
        return 0;
    // The entry is kept apart from the named depth used by the slot-number calls, and writing it
    // leaves that depth and the sample block as they were.
    SourceEntry& e = m_entries[static_cast<std::size_t>(i)];
    e.depth = depth;
    e.first = first;
    e.valid = valid;
    e.second = second;
    e.third = third;
    return 1;
}

bool CExternalDepth::GetSource(const std::string& name, double& depth, std::int32_t& first, std::int32_t& valid,
                               std::int32_t& second, std::int32_t& third) const
{
    std::lock_guard lock(m_lock);
    const int i = Find(name);
    if (i < 0)
        return false;
    const SourceEntry& e = m_entries[static_cast<std::size_t>(i)];
    depth = e.depth;
    first = e.first;
    valid = e.valid;
    second = e.second;
    third = e.third;
    // The outputs are filled even for an invalid entry; only the result tells whether the valid
    // word is non-zero.
    return e.valid != 0;
}

bool CExternalDepth::GetSourceDepth(const std::string& name, double& depth) const
{
    std::lock_guard lock(m_lock);
    const int i = Find(name);
    if (i < 0)
        return false;
    const SourceEntry& e = m_entries[static_cast<std::size_t>(i)];
    depth = e.depth;
    return e.valid != 0;
}

int CExternalDepth::SetSourceBlock(const std::string& name, const std::uint32_t* block)
{
    if (!block)
        return 0;
    std::lock_guard lock(m_lock);
    const int i = Find(name);
    if (i < 0)
        return 0;
    // Exactly kBlockWords words are read from block, so the caller must supply at least 1000.
    std::copy_n(block, kBlockWords, m_entries[static_cast<std::size_t>(i)].block.begin());
    return 1;
}

bool CExternalDepth::FindSource(const std::string& name, SourceEntry& entry) const
{
    std::lock_guard lock(m_lock);
    const int i = Find(name);
    if (i < 0)
        return false;
    entry = m_entries[static_cast<std::size_t>(i)];
    return true;
}

bool CExternalDepth::FindDepthWindow(const std::string& sourceName, ExternalDepthWindow& window) const
{
    SourceEntry entry;
    if (!FindSource(sourceName, entry))
        return false;
    // The entry's depth is the window's range and its three further values
    // the sample count (while valid), echogram type and side.
    window.Start = 0.0;
    window.Length = entry.depth;
    // An entry set with valid 0 gives a SampleCount of 0. The third value is not carried into the
    // window.
    window.SampleCount = entry.valid != 0 ? entry.first : 0;
    window.EchogramType = entry.second;
    return true;
}

void CExternalDepth::TakeSourceSamples(const std::string& sourceName, const std::int16_t* samples, int count)
{
    // Each sample is stored as its 16-bit pattern. Halves left unfilled hold the pattern of
    // -20000.
    constexpr std::uint16_t kNoEcho = static_cast<std::uint16_t>(std::int16_t{-20000});
    std::array<std::uint16_t, 2 * kBlockWords> halves;
    halves.fill(kNoEcho);
    // At most 2000 samples fit. A null pointer or a negative count leaves the whole block as no
    // echo, and that block is still written.
    const int n = samples ? std::clamp(count, 0, static_cast<int>(halves.size())) : 0;
    for (int i = 0; i < n; ++i)
        halves[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(samples[i]);
    std::array<std::uint32_t, kBlockWords> block;
    for (std::size_t k = 0; k < block.size(); ++k)
        block[k] = halves[2 * k] | static_cast<std::uint32_t>(halves[2 * k + 1]) << 16;
    // An unknown source name makes SetSourceBlock refuse, and the samples are then dropped without
    // notice.
    SetSourceBlock(sourceName, block.data());
}

bool CExternalDepth::GetSourceAt(int index, std::string& name, double& depth) const
{
    depth = GetSource(index, name);
    // A slot counts as present only when it has a name; its named depth is returned either way.
    return !name.empty();
}

double CExternalDepth::GetSlantOffset(const std::string&) const
{
    // The name is ignored: one value, set by SetSlantOffset, serves every source.
    return GetCurrentDepth();
}
