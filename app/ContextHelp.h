// F1 in a dialog: the help page of the dialog's help context.
#pragma once

namespace app {

class IContextHelp
{
public:
    virtual ~IContextHelp() = default;
    virtual void ShowContextHelp(unsigned context) = 0;
};

// No help: F1 shows nothing.
class CNoContextHelp final : public IContextHelp
{
public:
    void ShowContextHelp(unsigned) override {}
};

}  // namespace app
