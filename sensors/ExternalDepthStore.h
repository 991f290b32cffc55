// The external-depth object as a channel reaches it: the window a source's
// user wants of the channel's ping, the samples handed back for it, the
// sources by index for the second-layer bottom, and a side-looking pair's
// horizontal distance.
#pragma once

#include <cstdint>
#include <string>

// The window an external-depth user wants of a channel's ping.
struct ExternalDepthWindow
{
    double Start = 0.0;
    double Length = 0.0;
    int EchogramType = 0;
    int SampleCount = 0;
};

class IExternalDepthStore
{
public:
    virtual ~IExternalDepthStore() = default;
    // False when the store holds no source of that name.
    virtual bool FindDepthWindow(const std::string& sourceName, ExternalDepthWindow& window) const = 0;
    // The channel's samples of the window, at most two a word of the
    // source's block.
    virtual void TakeSourceSamples(const std::string& sourceName, const std::int16_t* samples, int count) = 0;
    // The source at an index (0 .. 7) with its depth; false when the index
    // holds none. Called under the channel's lock: it reads only the store.
    virtual bool GetSourceAt(int index, std::string& name, double& depth) const = 0;
    // Horizontal distance of a side-looking channel's target line, m; 0 when
    // none.
    virtual double GetSlantOffset(const std::string& sourceName) const = 0;
};

// No external-depth object: no source, nothing taken.
class CNoExternalDepthStore final : public IExternalDepthStore
{
public:
    bool FindDepthWindow(const std::string&, ExternalDepthWindow&) const override { return false; }
    void TakeSourceSamples(const std::string&, const std::int16_t*, int) override {}
    bool GetSourceAt(int, std::string&, double&) const override { return false; }
    double GetSlantOffset(const std::string&) const override { return 0.0; }
};
