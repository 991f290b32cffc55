#include "program/ProgramInstanceLines.h"

#include "app/Pelmaris.h"

namespace app {

void CProgramInstanceLines::TakeLine(const std::string& line)
{
    if (line == kExitMessageName)
        m_exit.OnExitSignal();
    else
        m_application.OnDDECommand(line);
}

}  // namespace app
