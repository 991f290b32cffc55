// Up to eight named depth sources: one per channel name the channels
// register, and "Geo", which the telegram decoder fills from GEOA depth
// telegrams. Stored and read by name or by source number (0..7).
//
// Threads: channels write on the ping-data thread while the decoder and the
// views use the user-interface thread; every member is kept under one lock.
#pragma once

#include "base/RoleLink.h"
#include "sensors/ChannelDepths.h"
#include "sensors/ExternalDepthStore.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

class CExternalDepth : public IExternalDepthStore
{
public:
    static constexpr int kSources = 8;
    static constexpr int kBlockWords = 1000;
    static constexpr const char* kGeoSource = "Geo";

    struct SourceEntry
    {
        std::array<std::uint32_t, kBlockWords> block{};
        double depth = 0.0;
        std::int32_t valid = 0;
        std::int32_t first = 0, second = 0, third = 0;
    };

    // A source of a channel's name reads that channel's last depth here.
    explicit CExternalDepth(
        const TRoleLink<IChannelDepths>& channelDepths = NullLink<IChannelDepths, CNoChannelDepths>());
    virtual ~CExternalDepth() = default;

    // A source number outside 0..7 is refused with 0.
    int SetSourceName(int n, const std::string& name);
    double GetSource(int n, std::string& name) const;
    double GetCurrentDepth() const;
    void SetSlantOffset(double value);
    int SetDepthByName(const std::string& name, double depth);
    double GetSourceDepth(int n, std::string& name);
    int SetSource(const std::string& name, double depth, std::int32_t first, std::int32_t valid, std::int32_t second,
                  std::int32_t third);
    bool GetSource(const std::string& name, double& depth, std::int32_t& first, std::int32_t& valid,
                   std::int32_t& second, std::int32_t& third) const;
    bool GetSourceDepth(const std::string& name, double& depth) const;
    int SetSourceBlock(const std::string& name, const std::uint32_t* block);
    // A copy of the matching entry; false when no name matches.
    bool FindSource(const std::string& name, SourceEntry& entry) const;

    // Channel names may come with the replay prefix; it is not part of the
    // source's name.
    static std::string WithoutReplay(std::string name);

    // What a channel reaches of it.
    // The source's window as its partner published it; a source whose
    // partner has published none yet wants no samples.
    bool FindDepthWindow(const std::string& sourceName, ExternalDepthWindow& window) const override;
    // Two samples a word, the first in the low half; what the channel did
    // not fill is no echo.
    void TakeSourceSamples(const std::string& sourceName, const std::int16_t* samples, int count) override;
    bool GetSourceAt(int index, std::string& name, double& depth) const override;
    // One side-looking pair at a time: its echogram stores the distance.
    double GetSlantOffset(const std::string& sourceName) const override;

private:
    int Find(const std::string& name) const;  // under m_lock; -1 when none

    const TRoleLink<IChannelDepths>& m_channelDepths;
    mutable std::mutex m_lock;
    std::array<SourceEntry, kSources> m_entries;
    double m_currentDepth = 0.0;
    std::array<double, kSources> m_nameDepths{};
    std::array<std::string, kSources> m_names;
};
