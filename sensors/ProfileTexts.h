// Where the environment's profile texts go, each with the file time it was
// made: the applied profile to the outputs and the recorder, "Constant" to
// the recorder alone. Called on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

class IProfileTexts
{
public:
    virtual ~IProfileTexts() = default;
    virtual void SendToOutputs(const std::string& text, std::uint64_t time) = 0;
    virtual void RecordText(const std::string& text, std::uint64_t time) = 0;
};

// No outputs and no recorder: the texts go nowhere.
class CNoProfileTexts final : public IProfileTexts
{
public:
    void SendToOutputs(const std::string&, std::uint64_t) override {}
    void RecordText(const std::string&, std::uint64_t) override {}
};
