// What the main frame asks of the running sounder on its timers: its
// documents woken by the asynchronous display, and the values the status
// bar shows every second.
#pragma once

#include <optional>
#include <string>

namespace app {

class IRunningSounderValues
{
public:
    virtual ~IRunningSounderValues() = default;
    // Wakes the running sounder's documents with the flag; none: nothing.
    virtual void NotifyDocuments(int flag) = 0;
    // Empty while no sounder runs.
    virtual std::string GetPingRateText() const = 0;
    // The sound velocity the sounder works with (m/s); nullopt: the pane
    // stays as it is.
    virtual std::optional<double> GetSoundVelocity() const = 0;
};

// No sounder behind the frame: nothing woken, the panes stay as they are.
class CNoRunningSounderValues final : public IRunningSounderValues
{
public:
    void NotifyDocuments(int) override {}
    std::string GetPingRateText() const override { return {}; }
    std::optional<double> GetSoundVelocity() const override { return std::nullopt; }
};

}  // namespace app
