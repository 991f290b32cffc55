// Where the program's profile store puts a profile: the running recorder's
// folder while one runs, else the profile folder of the model chosen.
#pragma once

#include "sensors/SvpProfileFolders.h"

namespace app {

class CPelmaris;
class CRecorderLink;

class CProgramProfileFolders final : public ISvpProfileFolders
{
public:
    CProgramProfileFolders(CRecorderLink& recorder, const CPelmaris& application)
        : m_recorder(recorder), m_application(application)
    {}
    std::string RecorderFolder() const override;
    SounderModel Model() const override;

private:
    CRecorderLink& m_recorder;
    const CPelmaris& m_application;
};

}  // namespace app
