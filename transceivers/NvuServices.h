// What a wide-band unit gets of the program beyond what every unit gets
// (ITransceiverServices): the folders of its filter and firmware files, the
// operator's answer to a firmware upgrade, and its own dialogs. The type's
// row hands it to every unit it makes; the program outlives every unit.
// Called from the unit's constructing thread and its workers: the
// implementation marshals what must run on the user-interface thread.
#pragma once

#include <functional>
#include <string>

class INvuDialogs;

class INvuServices
{
public:
    virtual ~INvuServices() = default;
    // The folder of the units' software files (HxuSwPath), where the filter
    // files lie; empty: none.
    virtual std::string GetUnitSoftwareFolder() const = 0;
    // The transceiver list folder (TrListPath), where the firmware files
    // lie; empty: none.
    virtual std::string GetTransceiverListFolder() const = 0;
    // Asks the operator, from any thread, whether the unit's firmware is to
    // be replaced by the file: true "Yes", false "No" or the operator could
    // not be asked; ended() holds once the asking unit gives up waiting.
    virtual bool AskFirmwareUpgrade(const std::string& unitFirmware, const std::string& newFile,
                                    const std::function<bool()>& ended) = 0;
    // The diagnostic window; null: there is no one to show it to.
    virtual INvuDialogs* NvuDialogs() = 0;
};

// No program: no files, no one to ask (every upgrade is declined), and no
// diagnostic window.
class CNoNvuServices final : public INvuServices
{
public:
    std::string GetUnitSoftwareFolder() const override { return {}; }
    std::string GetTransceiverListFolder() const override { return {}; }
    bool AskFirmwareUpgrade(const std::string&, const std::string&, const std::function<bool()>&) override
    {
        return false;
    }
    INvuDialogs* NvuDialogs() override { return nullptr; }
};
