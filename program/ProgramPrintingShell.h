// What the printing document asks of the application: the history folder
// its settings name, and the main frame refreshed for the printing.
#pragma once

#include "app/Pelmaris.h"
#include "display/PrintingShell.h"

namespace app {

class CProgramPrintingShell final : public IPrintingShell
{
public:
    // Asked once the document prints or its printer is switched.
    explicit CProgramPrintingShell(CPelmaris& application) : m_application(application) {}

    std::string GetHistoryPath() override { return m_application.GetHistoryPath(); }
    bool RefreshPrinting() override
    {
        m_application.RefreshMainFrame();
        return true;
    }

private:
    CPelmaris& m_application;
};

}  // namespace app
