/*
 * Sends each status text two ways: first to the history printing, then to the output list as a
 * Status-kind text.
 */
#include "program/ProgramStatusTexts.h"

#include "display/HistoryPrinting.h"
#include "outputs/OutputList.h"
#include "program/PrintingLink.h"

namespace app {

void CProgramStatusTexts::ForwardText(const std::string& text)
{
    m_printing.Printing().PrintStatusText(text);
    m_outputs.TakeText({OutputTextKind::Status, text});
}

}  // namespace app
