// What the environment dialog reads while it is open, and the choices it
// hands on.
#pragma once

#include <optional>
#include <string>

struct SSvpEditRequest;

class IEnvironmentLiveValues
{
public:
    virtual ~IEnvironmentLiveValues() = default;
    // The sensor's valid temperature; none without one.
    virtual std::optional<double> GetSensorTemperature() const = 0;
    // The probe's velocity; none: the dialog shows the one it was opened with.
    virtual std::optional<double> GetProbeVelocity() const = 0;
    // The file choice, starting in a folder: the path chosen, empty on
    // Cancel; none: the system's file dialog chooses.
    virtual std::optional<std::string> ChooseFile(const std::string& folder) = 0;
    // The profile editor; without one "Edit..." is greyed.
    virtual bool CanEditProfile() const = 0;
    virtual void EditProfile(SSvpEditRequest& request) = 0;
};

// Nothing to read while it is open, the system's file dialog, no editor.
class CNoEnvironmentLiveValues final : public IEnvironmentLiveValues
{
public:
    std::optional<double> GetSensorTemperature() const override { return std::nullopt; }
    std::optional<double> GetProbeVelocity() const override { return std::nullopt; }
    std::optional<std::string> ChooseFile(const std::string&) override { return std::nullopt; }
    bool CanEditProfile() const override { return false; }
    void EditProfile(SSvpEditRequest&) override {}
};
