// The application around a printing document in tests and benchmarks: the
// history folder and the refresh are what the case sets, each may be left
// empty (no folder named, no application to refresh).
#pragma once

#include "display/PrintingShell.h"

#include <functional>
#include <string>

class CTestPrintingShell final : public IPrintingShell
{
public:
    std::string GetHistoryPath() override { return historyPath ? historyPath() : std::string(); }
    bool RefreshPrinting() override
    {
        if (!refresh)
            return false;
        refresh();
        return true;
    }

    std::function<std::string()> historyPath;
    std::function<void()> refresh;
};
