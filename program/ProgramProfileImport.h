// A profile received from outside, as every road takes it: written by the
// program's profile store, then announced to the environment.
#pragma once

#include "sensors/SvpProfileImport.h"

class CEnvironment;
class CSvpProfileStore;

namespace app {

class CProgramProfileImport final : public ISvpProfileImport
{
public:
    CProgramProfileImport(CSvpProfileStore& store, CEnvironment& environment)
        : m_store(store), m_environment(environment)
    {}
    bool StoreAndAnnounce(const CSvpProfile& profile) override;

private:
    CSvpProfileStore& m_store;
    CEnvironment& m_environment;
};

}  // namespace app
