// The wide-band unit's own dialogs, which the user interface provides: the
// firmware upgrade question and the diagnostic window.
#pragma once

#include "platform/WinTypes.h"
#include "transceivers/NvuDiagnosticLink.h"

#include <functional>
#include <memory>
#include <string>

class INvuDialogs
{
public:
    virtual ~INvuDialogs() = default;

    // "NVU firmware upgrade", on the user-interface thread: 1 "Yes" (the
    // file replaces the unit's firmware), 0 "No", -1 not shown; ended()
    // holds once the unit that asked no longer waits, and the dialog closes.
    virtual int RunNvuUpgrade(const std::string& unitFirmware, const std::string& newFile,
                              const std::function<bool()>& ended) = 0;
    // "NVU Diagnostic", modeless, on the user-interface thread: opened over
    // the link to its unit, with the window told when it has gone (its
    // empty message); null when none can be shown.
    virtual std::unique_ptr<INvuDiagnosticWindow> OpenNvuDiagnostic(std::shared_ptr<CNvuDiagnosticLink> link,
                                                                    HWND parent) = 0;
};
