/*
 * Routes lines from other instances. The exit name fires the exit signal at any time; before
 * StartUpDone only lines that parse as open commands are kept, and only the latest one.
 */
#include "program/ProgramInstanceLines.h"

#include "app/DdeCommand.h"
#include "app/Pelmaris.h"

#include <utility>

namespace app {

void CProgramInstanceLines::TakeLine(const std::string& line)
{
    // Checked first, so an exit works even during start-up.
    if (line == kExitMessageName)
        m_exit.OnExitSignal();
    else if (m_started)
        m_application.OnDDECommand(line);
    else if (ParseDdeOpenCommand(line))
        m_waiting = line;
}

void CProgramInstanceLines::StartUpDone()
{
    m_started = true;
    // std::exchange empties the waiting slot before the command runs, so it runs at most once.
    if (const std::optional<std::string> line = std::exchange(m_waiting, std::nullopt))
        m_application.OnDDECommand(*line);
}

}  // namespace app
