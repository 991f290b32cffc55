/*
 * Hands an imported profile to the store together with the environment, returning the store's
 * success flag unchanged.
 */
#include "program/ProgramProfileImport.h"

#include "sensors/SvpProfileStore.h"

namespace app {

bool CProgramProfileImport::StoreAndAnnounce(const CSvpProfile& profile)
{
    return m_store.StoreAndAnnounce(profile, m_environment);
}

}  // namespace app
