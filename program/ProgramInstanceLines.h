// The lines a later start or a peer hands the running program: the exit
// message's name closes it as an exit signal does (no one is there to answer
// what is open), any other line is a DDE command (a file to open). The
// program listens from the beginning of its start-up, so that a second start
// finds it while a box of start-up waits: an open command that comes then
// waits for the end of start-up (there is no window nor operation control
// to start a replay with yet), the latest one alone, since each replaces the
// replay of the one before.
//
// User-interface thread.
#pragma once

#include "app/ui/InstanceLines.h"
#include "program/ExitSignal.h"

#include <optional>
#include <string>

namespace app {

class CPelmaris;

class CProgramInstanceLines final : public IInstanceLines
{
public:
    CProgramInstanceLines(CPelmaris& application, IExitSignal& exit) : m_application(application), m_exit(exit) {}

    void TakeLine(const std::string& line) override;
    // Start-up is done: the open command that waited is carried out, and
    // every later one at once.
    void StartUpDone();

private:
    CPelmaris& m_application;
    IExitSignal& m_exit;
    bool m_started = false;
    std::optional<std::string> m_waiting;
};

}  // namespace app
