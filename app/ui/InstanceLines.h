// The lines a later start or a peer sends to the running program: an open
// command, or the registered exit message's name.
#pragma once

#include <string>

namespace app {

class IInstanceLines
{
public:
    virtual ~IInstanceLines() = default;
    virtual void TakeLine(const std::string& line) = 0;
};

// No one takes them: the lines are dropped.
class CNoInstanceLines final : public IInstanceLines
{
public:
    void TakeLine(const std::string&) override {}
};

}  // namespace app
