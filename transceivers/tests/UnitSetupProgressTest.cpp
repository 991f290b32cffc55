// The set-up progress of the network units: what each acknowledgement does
// to the mask and which step it tells the unit, whose flags hang on it.
#include "transceivers/UnitSetupProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Step = CUnitSetupProgress::Step;

struct Message
{
    std::uint32_t type;
    std::string text;
};

TEST(UnitSetupProgress, EachAcknowledgementMovesTheMaskOnlyInTheUnitsOrder)
{
    const Message hc{4, "HC"}, rc{4, "RC#"}, sync{4, "SYNC"}, tc{4, "TC"}, hd{4, "HD"};
    const auto rx = [](int c) { return Message{3, "rx" + std::to_string(c) + "filter.txt"}; };
    struct Row
    {
        const char* legend;
        std::vector<Message> messages;
        std::vector<int> masks;  // after each message
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"in order",
         {hc, rc, rx(0), rx(1), rx(2), rx(3), sync, tc},
         {1, 3, 7, 15, 31, 63, 127, 255},
         {Step::HardwareConfigured, Step::ReceiveConfigured, Step::FilterLoaded, Step::FilterLoaded, Step::FilterLoaded,
          Step::FilterLoaded, Step::Synchronised, Step::Complete}},
        // The unit's acknowledgements are told even when they move nothing:
        // the QY42 keeps them as flags of their own.
        {"RC# before HC, TC before SYNC",
         {rc, hc, rx(3), tc, sync},
         {0, 1, 33, 33, 33},
         {Step::ReceiveConfigured, Step::HardwareConfigured, Step::FilterLoaded, Step::Incomplete, Step::Synchronised}},
        // A repeated "TC" finds the set-up complete again; a halt undoes it,
        // and a "TC" after the halt completes nothing.
        {"TC again, then HD",
         {hc, rc, rx(0), rx(1), rx(2), rx(3), sync, tc, tc, hd, tc},
         {1, 3, 7, 15, 31, 63, 127, 255, 255, 0, 0},
         {Step::HardwareConfigured, Step::ReceiveConfigured, Step::FilterLoaded, Step::FilterLoaded, Step::FilterLoaded,
          Step::FilterLoaded, Step::Synchronised, Step::Complete, Step::Complete, Step::Halted, Step::Incomplete}},
        // "HC" and "HD" count whatever their type; the others only by theirs.
        {"types and texts that are no step",
         {{0, "HC"},
          {3, "RC#"},
          {4, "rx0filter.txt"},
          {3, "rx4filter.txt"},
          {3, "rx0filter.txtx"},
          {3, "SYNC"},
          {3, "TC"},
          {1, "Programming succeeded."},
          {9, "HD"}},
         {1, 1, 1, 1, 1, 1, 1, 1, 0},
         {Step::HardwareConfigured, Step::Other, Step::Other, Step::Other, Step::Other, Step::Other, Step::Other,
          Step::ProgrammingSucceeded, Step::Halted}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ASSERT_EQ(row.messages.size(), row.masks.size());
        ASSERT_EQ(row.messages.size(), row.steps.size());
        CUnitSetupProgress progress;
        for (std::size_t i = 0; i < row.messages.size(); ++i) {
            const qy42::Information info{row.messages[i].type, static_cast<DWORD>(i), row.messages[i].text};
            EXPECT_EQ(progress.Take(info), row.steps[i]) << "at " << i << ": " << row.messages[i].text;
            EXPECT_EQ(progress.Mask(), row.masks[i]) << "at " << i << ": " << row.messages[i].text;
        }
    }
}

}  // namespace
