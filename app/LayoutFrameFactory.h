// What makes the screen layout's frames: the frame for a displayed channel,
// of the kind, at the place and with the menu the layout chose.
#pragma once

#include "app/Skjerm.h"

#include <memory>

namespace app {

class ILayoutFrameFactory
{
public:
    virtual ~ILayoutFrameFactory() = default;
    // Null when no frame could be made for it.
    virtual std::unique_ptr<ILayoutFrame> MakeFrame(const FramePlacement& placement) = 0;
};

// Nothing to make frames: the layout gets none.
class CNoLayoutFrameFactory final : public ILayoutFrameFactory
{
public:
    std::unique_ptr<ILayoutFrame> MakeFrame(const FramePlacement&) override { return nullptr; }
};

}  // namespace app
