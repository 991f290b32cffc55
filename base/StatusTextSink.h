// Where each status and alarm text goes beside the status bar (the printing
// and the outputs).
#pragma once

#include <string>

namespace app {

class IStatusTextSink
{
public:
    virtual ~IStatusTextSink() = default;
    virtual void ForwardText(const std::string& text) = 0;
};

// The texts stay on the bar.
class CNoStatusTextSink final : public IStatusTextSink
{
public:
    void ForwardText(const std::string&) override {}
};

}  // namespace app
