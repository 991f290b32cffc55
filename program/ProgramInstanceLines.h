// The lines a later start or a peer hands the running program: the exit
// message's name closes it as the exit message does, any other line is a
// DDE command (a file to open).
//
// User-interface thread.
#pragma once

#include "app/ui/InstanceLines.h"

namespace app {

class CPelmaris;

class CProgramInstanceLines final : public IInstanceLines
{
public:
    explicit CProgramInstanceLines(CPelmaris& application) : m_application(application) {}

    void TakeLine(const std::string& line) override;

private:
    CPelmaris& m_application;
};

}  // namespace app
