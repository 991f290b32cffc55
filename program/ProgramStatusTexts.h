// Every status and alarm text of the status bar is also printed and goes to
// the outputs.
#pragma once

#include "base/StatusTextSink.h"

class COutputList;

namespace app {

class CPrintingLink;

class CProgramStatusTexts final : public IStatusTextSink
{
public:
    CProgramStatusTexts(CPrintingLink& printing, COutputList& outputs) : m_printing(printing), m_outputs(outputs) {}

    void ForwardText(const std::string& text) override;

private:
    CPrintingLink& m_printing;
    COutputList& m_outputs;
};

}  // namespace app
