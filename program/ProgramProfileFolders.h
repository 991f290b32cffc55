// Where the program's profile store puts a profile: the running recorder's
// folder while one runs, else the profile folder of the model chosen.
#pragma once

#include "sensors/SvpProfileFolders.h"

namespace app {

class CSounderIdentity;
class CRecorderLink;

class CProgramProfileFolders final : public ISvpProfileFolders
{
public:
    CProgramProfileFolders(CRecorderLink& recorder, const CSounderIdentity& identity)
        : m_recorder(recorder), m_identity(identity)
    {}
    std::string RecorderFolder() const override;
    SounderModel Model() const override;

private:
    CRecorderLink& m_recorder;
    const CSounderIdentity& m_identity;
};

}  // namespace app
