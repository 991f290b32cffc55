/*
 * Hands the running sounder's annotation calls on to the application object, and the event number
 * to the main window as a posted message.
 */
#include "program/ProgramAnnotationHost.h"

#include "app/Pelmaris.h"
#include "base/AppIds.h"
#include "platform/MessageDispatcher.h"

namespace app {

bool CProgramAnnotationHost::IsReplaying() const
{
    return m_application.IsReplaying();
}

void CProgramAnnotationHost::AddAnnotation(const std::string& text, std::uint64_t time)
{
    m_application.AddAnnotation(text, time);
}

std::string CProgramAnnotationHost::PositionText() const
{
    return m_application.GetPositionText();
}

void CProgramAnnotationHost::PostEventNumber(std::uint32_t number)
{
    // With no main window the number is dropped; otherwise it is queued as the message's first
    // parameter, and the call does not wait for it.
    if (HWND frame = m_application.GetMainWindow())
        ::PostMessage(frame, WM_ES_EVENTMESSAGE, number, 0);
}

}  // namespace app
