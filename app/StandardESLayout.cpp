/*
 * Places one frame for each displayed channel in the main frame's client area. Arrange collects
 * the channels that exist and are shown. ChooseSplit then picks a split pattern from the stored
 * arrangement, the channel count and the area's shape, and ComputeFrameRects turns that pattern
 * into rectangles. Arrange asks the factory for one frame per rectangle, in channel order. An
 * arrangement outside 0 to 2 is replaced by the default and written to the event log before any
 * frame is made. Afterwards, the arrangement actually used and whether it was replaced can still
 * be read.
 */
#include "app/StandardESLayout.h"

#include "base/EchosounderError.h"
#include "base/ModelTable.h"
#include "platform/EventLog.h"

#include <string>

namespace app {

SplitType ChooseSplit(int arrangement, int n, int width, int height)
{
    // A zero or negative side would make the ratio below meaningless or divide by zero, so such an
    // area always stacks.
    if (width < 1 || height < 1)
        return SplitType::Stacked;
    if (arrangement == kArrangementHorizontal)
        return SplitType::Stacked;
    if (arrangement == kArrangementVertical)
        return SplitType::SideBySide;
    // Width over height: an 800 by 600 area gives 1.33, so two channels stack (below 1.5) and
    // three split one over two (from 1.0 up to 6.0).
    const double r = static_cast<double>(width) / static_cast<double>(height);
    switch (n) {
    case 1:
        return SplitType::Stacked;
    case 2:
        return r < 1.5 ? SplitType::Stacked : SplitType::SideBySide;
    case 3:
        return r < 1.0 ? SplitType::Stacked : r < 6.0 ? SplitType::OneOverTwo : SplitType::SideBySide;
    case 4:
        return r < 0.75 ? SplitType::Stacked : r < 10.0 ? SplitType::Grid2x2 : SplitType::SideBySide;
    default:
        // Five to eight channels: tall areas stack, very wide ones line up,
        // everything else gets two columns.
        return r < 0.5 ? SplitType::Stacked : r < 10.0 ? SplitType::TwoColumns : SplitType::SideBySide;
    }
}

// Sizes come from integer division, so leftover pixels stay uncovered at the bottom or right; for
// example, 602 rows stacked three high give 200 each and leave 2.
std::vector<LayoutRect> ComputeFrameRects(SplitType split, int n, int w, int h)
{
    std::vector<LayoutRect> rects;
    if (n <= 0)
        return rects;
    switch (split) {
    case SplitType::Stacked:
        for (int k = 0; k < n; ++k)
            rects.push_back({0, k * (h / n), w, h / n});
        break;
    case SplitType::SideBySide:
        for (int k = 0; k < n; ++k)
            rects.push_back({k * (w / n), 0, w / n, h});
        break;
    case SplitType::OneOverTwo:
        rects.push_back({0, 0, w, h / 2});
        rects.push_back({0, h / 2, w / 2, h / 2});
        rects.push_back({w / 2, h / 2, w / 2, h / 2});
        // Trimmed to n when fewer than three channels are given; ChooseSplit picks this pattern
        // only for exactly three.
        rects.resize(static_cast<std::size_t>(std::min(n, 3)));
        break;
    case SplitType::Grid2x2:
        for (int k = 0; k < std::min(n, 4); ++k)
            rects.push_back({(k % 2) * (w / 2), (k / 2) * (h / 2), w / 2, h / 2});
        break;
    case SplitType::TwoColumns: {
        // Rows round up so an odd count gets a last row of its own; for n = 5, w = 800, h = 600,
        // rows is 3, each 200 high, channels 0 to 3 take 400-wide halves and channel 4 spans all
        // 800 at y = 400.
        const int rows = (n + 1) / 2;
        for (int k = 0; k < n; ++k) {
            const bool lastAlone = (n % 2 == 1) && k == n - 1;
            rects.push_back({lastAlone ? 0 : (k % 2) * (w / 2), (k / 2) * (h / rows), lastAlone ? w : w / 2, h / rows});
        }
        break;
    }
    }
    return rects;
}

CStandardESLayout::CStandardESLayout(SounderModel model, LayoutSource source,
                                     const TRoleLink<ILayoutFrameFactory>& factory,
                                     const TRoleLink<ILayoutChannels>& channels,
                                     const TRoleLink<ILayoutHistory>& history)
    : CSkjerm(model, history), m_source(std::move(source)), m_factory(factory), m_channels(channels)
{}

int CStandardESLayout::FrameKindFor(SounderModel model, int channelAttribute)
{
    const SounderModelRow& row = ModelRow(model);
    // Kind 1 only when the model's row chooses by channel and the channel's attribute is exactly
    // 1; otherwise the row's fixed kind.
    return row.frameKindByChannel && channelAttribute == 1 ? 1 : row.frameKind;
}

bool CStandardESLayout::Arrange()
{
    std::vector<int> channels;
    // Channels keep their table index, so placement.channelIndex below names the display slot even
    // when earlier slots are hidden.
    for (int i = 0; i < static_cast<int>(m_source.displays.size()); ++i) {
        const auto& d = m_source.displays[static_cast<std::size_t>(i)];
        if (d.exists && d.shown)
            channels.push_back(i);
    }
    const int n = static_cast<int>(channels.size());
    // Nothing is logged or counted, and no frame is made, when no channel is shown or the echo
    // sounder is not running.
    if (n == 0 || !m_source.echoSounderRuns)
        return false;

    // A stored arrangement out of range used to stop the program at every
    // start; the settings' default is used instead and the fault recorded.
    m_usedArrangement = m_source.arrangement;
    m_arrangementReplaced = m_usedArrangement < 0 || m_usedArrangement > 2;
    if (m_arrangementReplaced) {
        // The warning is written only when the event source can be registered; the replacement
        // happens either way.
        if (HEVENTSOURCE log = RegisterEventSource("Ostrival")) {
            ReportEvent(
                log, EVENTLOG_WARNING_TYPE, 0, 0,
                {"Illegal View Arrangement (" + std::to_string(m_source.arrangement) + "), the default is used"});
            DeregisterEventSource(log);
        }
        m_usedArrangement = kDefaultArrangement;
    }

    const int w = m_source.clientWidth;
    const int h = m_source.clientHeight;
    const auto rects = ComputeFrameRects(ChooseSplit(m_usedArrangement, n, w, h), n, w, h);
    for (int k = 0; k < n; ++k) {
        const int channel = channels[static_cast<std::size_t>(k)];
        // Each shown channel must be known to the channel link; one that is not is reported as
        // fatal with its index.
        if (!m_channels->HasChannel(channel))
            EchosounderFatalError("Skjerm", __LINE__, "GetChannel(%d) is NULL", channel);
        FramePlacement placement;
        placement.channelIndex = channel;
        placement.rect = rects[static_cast<std::size_t>(k)];
        placement.frameKind = m_channels->FrameKindOf(channel);
        placement.menuId = m_menuId;
        // A null frame from the factory is skipped, so m_frames can gain fewer entries than n,
        // while the history below is still told n.
        if (auto frame = m_factory->MakeFrame(placement))
            m_frames.push_back(std::move(frame));
    }
    m_history->DisplayedChannelCount(n);
    return true;
}

}  // namespace app
