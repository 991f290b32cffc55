// Where the environment's profile texts go in the program: the applied
// profile to the outputs through the application (and from there to the
// recorder), "Constant" into the running recorder's files.
#pragma once

#include "sensors/ProfileTexts.h"

namespace app {

class CPelmaris;
class CRecorderLink;

class CProgramProfileTexts final : public IProfileTexts
{
public:
    CProgramProfileTexts(CPelmaris& application, CRecorderLink& recorder)
        : m_application(application), m_recorder(recorder)
    {}
    void SendToOutputs(const std::string& text, std::uint64_t time) override;
    void RecordText(const std::string& text, std::uint64_t time) override;

private:
    CPelmaris& m_application;
    CRecorderLink& m_recorder;
};

}  // namespace app
