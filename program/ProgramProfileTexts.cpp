/*
 * Forwards profile texts with their times: outputs through the application, recording through the
 * recorder link's store.
 */
#include "program/ProgramProfileTexts.h"

#include "app/Pelmaris.h"
#include "program/RecorderLink.h"
#include "recording/Store.h"

namespace app {

void CProgramProfileTexts::SendToOutputs(const std::string& text, std::uint64_t time)
{
    m_application.SendToOutputs(text, time);
}

void CProgramProfileTexts::RecordText(const std::string& text, std::uint64_t time)
{
    // Nothing is written when With does not run the lambda, so the text is not kept for later.
    m_recorder.With([&](zv::recording::CStore& store) { store.WriteSvpToFiles(text, time, 0); });
}

}  // namespace app
