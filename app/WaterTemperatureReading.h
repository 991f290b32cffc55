// The water temperature the status bar shows every second.
#pragma once

#include <optional>

namespace app {

class IWaterTemperatureReading
{
public:
    virtual ~IWaterTemperatureReading() = default;
    // Degrees Celsius; nullopt: no valid value, the pane is empty.
    virtual std::optional<double> GetWaterTemperature() const = 0;
};

// No temperature sensor: no valid value.
class CNoWaterTemperatureReading final : public IWaterTemperatureReading
{
public:
    std::optional<double> GetWaterTemperature() const override { return std::nullopt; }
};

}  // namespace app
