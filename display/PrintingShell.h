// What the printing document asks of the application around it: the folder
// its settings name for history files, and the refresh of the main frame
// (the printing and its indicator) when the printer is switched.
#pragma once

#include <string>

class IPrintingShell
{
public:
    virtual ~IPrintingShell() = default;
    // The folder the settings name for history files; empty: none named.
    virtual std::string GetHistoryPath() = 0;
    // The application refreshes the printing and its indicator; false when
    // there is no application to do it.
    virtual bool RefreshPrinting() = 0;
};

// No application: no folder named, nothing refreshed.
class CNoPrintingShell final : public IPrintingShell
{
public:
    std::string GetHistoryPath() override { return {}; }
    bool RefreshPrinting() override { return false; }
};
