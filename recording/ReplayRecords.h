// What a replayed file's records carry on to the program: recorded
// sentences for the telegram decoder (source codes 3, 3, 3), annotations,
// real-time profiles for the outputs; a new file starts the geographic
// history again. Called on the trigger and ping-data threads.
#pragma once

#include "recording/DatagramFormat.h"

#include <string>

namespace zv::recording {

class IReplayRecords
{
public:
    virtual ~IReplayRecords() = default;
    virtual void ParseNmea(const std::string& text, FileTime time) = 0;
    virtual void AddAnnotation(const std::string& text, FileTime time) = 0;
    virtual void SendProfileToOutputs(const std::string& text, FileTime time) = 0;
    virtual void ResetGeographicHistory() = 0;
};

// No program: the records go nowhere.
class CNoReplayRecords : public IReplayRecords
{
public:
    void ParseNmea(const std::string&, FileTime) override {}
    void AddAnnotation(const std::string&, FileTime) override {}
    void SendProfileToOutputs(const std::string&, FileTime) override {}
    void ResetGeographicHistory() override {}
};

}  // namespace zv::recording
