// Builds the application's main frame from a menu resource, once the model
// is chosen.
#pragma once

#include "app/MainFrameInterface.h"

#include <memory>

namespace app {

class CPelmaris;

class IMainFrameFactory
{
public:
    virtual ~IMainFrameFactory() = default;
    // Null: failed.
    virtual std::unique_ptr<IMainFrame> MakeMainFrame(CPelmaris& application, unsigned menuId) = 0;
};

// No frame can be made: start-up fails as with a frame that failed.
class CNoMainFrameFactory final : public IMainFrameFactory
{
public:
    std::unique_ptr<IMainFrame> MakeMainFrame(CPelmaris&, unsigned) override { return nullptr; }
};

}  // namespace app
