// The main frame has closed for good, after stop and exit: what ends the
// program then.
#pragma once

namespace app {

class IMainFrameClose
{
public:
    virtual ~IMainFrameClose() = default;
    virtual void MainFrameClosed() = 0;
};

// Nothing ends with the frame.
class CNoMainFrameClose final : public IMainFrameClose
{
public:
    void MainFrameClosed() override {}
};

}  // namespace app
