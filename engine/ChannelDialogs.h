// The settings dialogs a channel's parts open: the detection parts' and the
// colour scale's.
#pragma once

class IColorScaleDialogs;
class IDetectionDialogs;

class IChannelDialogs
{
public:
    virtual ~IChannelDialogs() = default;
    // Null: the detection parts show no dialog.
    virtual IDetectionDialogs* GetDetectionDialogs() const = 0;
    // Null: no colour scale dialog is shown.
    virtual IColorScaleDialogs* GetColorScaleDialogs() const = 0;
};

// No dialogs: none is shown.
class CNoChannelDialogs final : public IChannelDialogs
{
public:
    IDetectionDialogs* GetDetectionDialogs() const override { return nullptr; }
    IColorScaleDialogs* GetColorScaleDialogs() const override { return nullptr; }
};
