#include "program/ProgramInstanceLines.h"

#include "app/Pelmaris.h"
#include "platform/MessageDispatcher.h"

namespace app {

void CProgramInstanceLines::TakeLine(const std::string& line)
{
    if (line == kExitMessageName)
        ::PostMessage(m_application.GetMainWindow(), ::RegisterWindowMessage(kExitMessageName), 0, 0);
    else
        m_application.OnDDECommand(line);
}

}  // namespace app
