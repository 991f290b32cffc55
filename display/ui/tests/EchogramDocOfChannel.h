// An echogram document under test on a channel of its own, named "T38",
// whose samples come from the case's stub and whose views are updated as
// soon as a ping is taken; depths in metres.
#pragma once

#include "app/ui/tests/QtTestSupport.h"
#include "base/DepthUnit.h"
#include "display/EchogramDoc.h"
#include "display/tests/TestDisplayContext.h"
#include "engine/Channel.h"

#include <memory>

// Returns the channel, which the case keeps as long as the document.
inline std::unique_ptr<CChannel> EchogramDocOfChannel(CEchogramDoc& doc, IEchogramChannel& samples,
                                                      CTestDisplayContext& program)
{
    shelltest::QtApp();
    CDepthUnit::SetUnit(CDepthUnit::kMeter);
    CChannel::Construction cc;
    cc.SourceName = "T38";
    auto channel = std::make_unique<CChannel>(cc);
    doc.SetChannel(channel.get());
    doc.SetEchogramChannel(&samples);
    program.updateViews = [](CAbstractESDoc& d) { d.UpdateAllViews(); };
    return channel;
}
