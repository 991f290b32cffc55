/*
 * Answers the profile store's two questions by forwarding them: the folder comes from the recorder
 * link, the model from the sounder identity.
 */
#include "program/ProgramProfileFolders.h"

#include "app/SounderIdentity.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"

namespace app {

std::string CProgramProfileFolders::RecorderFolder() const
{
    // If With does not run the lambda, this empty string is what is returned.
    std::string folder;
    m_recorder.With([&](zv::recording::CStore& store) { folder = store.RecordingFolder(); });
    return folder;
}

SounderModel CProgramProfileFolders::Model() const
{
    return m_identity.Model();
}

}  // namespace app
