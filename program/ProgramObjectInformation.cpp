#include "program/ProgramObjectInformation.h"

#include "base/AppIds.h"
#include "base/Status.h"
#include "outputs/OutputList.h"

namespace app {

void CProgramObjectInformation::SendAnnotation(const std::string& prefix, const std::string& text)
{
    m_outputs.TakeText({OutputTextKind::ObjectInformation, text, 0, prefix});
}

void CProgramObjectInformation::PostStatus(const std::string&)
{
    // The status bar's own text of the message, whatever the history says.
    CStatus::PostStatusMessage(ids::OBJECT_INFORMATION_SENT);
}

}  // namespace app
