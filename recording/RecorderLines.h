// Where the recorder's START and STOP lines go: the program's outputs (the
// network output sends each as a text datagram). Called on the recorder's
// threads.
#pragma once

#include <string>

class IRecorderLines
{
public:
    virtual ~IRecorderLines() = default;
    virtual void SendLine(const std::string& line) = 0;
};

// No outputs: the line goes nowhere.
class CNoRecorderLines final : public IRecorderLines
{
public:
    void SendLine(const std::string&) override {}
};
