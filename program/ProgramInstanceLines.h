// The lines a later start or a peer hands the running program: the exit
// message's name closes it as an exit signal does (no one is there to answer
// what is open), any other line is a DDE command (a file to open).
//
// User-interface thread.
#pragma once

#include "app/ui/InstanceLines.h"
#include "program/ExitSignal.h"

namespace app {

class CPelmaris;

class CProgramInstanceLines final : public IInstanceLines
{
public:
    CProgramInstanceLines(CPelmaris& application, IExitSignal& exit) : m_application(application), m_exit(exit) {}

    void TakeLine(const std::string& line) override;

private:
    CPelmaris& m_application;
    IExitSignal& m_exit;
};

}  // namespace app
