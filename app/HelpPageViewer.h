// Opens a help page's address for the operator; the user interface has one.
#pragma once

#include <string>

namespace app {

class IHelpPageViewer
{
public:
    virtual ~IHelpPageViewer() = default;
    virtual void Show(const std::string& address) = 0;
};

// No viewer: nothing is shown.
class CNoHelpPageViewer final : public IHelpPageViewer
{
public:
    void Show(const std::string&) override {}
};

}  // namespace app
