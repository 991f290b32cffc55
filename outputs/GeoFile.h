// The running recorder's geo file, where the network output's object
// positions are written as well as sent. Called on the thread that sends
// the annotation.
#pragma once

#include <string>

class IGeoFile
{
public:
    virtual ~IGeoFile() = default;
    virtual void WriteGeoLine(const std::string& line) = 0;
};

// No recorder: the line goes nowhere.
class CNoGeoFile final : public IGeoFile
{
public:
    void WriteGeoLine(const std::string&) override {}
};
