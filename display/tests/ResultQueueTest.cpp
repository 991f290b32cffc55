// The queue of pings' results between the ping thread and the views: one
// row per case of how many were queued, how many fit, and how far the
// views take.
#include "display/ResultQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SResult
{
    std::uint64_t number = 0;
    int payload = 0;
};

struct SRow
{
    const char* legend;
    std::size_t capacity;
    int pushed;
    std::uint64_t upTo;
    // The numbers taken in order, and how many still wait.
    std::vector<std::uint64_t> taken;
    std::size_t left;
};

const SRow kRows[] = {
    {"nothing queued: nothing taken", 4, 0, ~std::uint64_t{0}, {}, 0},
    {"all taken in order", 4, 3, ~std::uint64_t{0}, {1, 2, 3}, 0},
    {"taken up to a number, the newer wait", 4, 3, 2, {1, 2}, 1},
    {"up to 0 takes none", 4, 2, 0, {}, 2},
    {"a full queue loses the oldest", 3, 5, ~std::uint64_t{0}, {3, 4, 5}, 0},
    {"lost ones do not count against upTo", 2, 5, 4, {4}, 1},
};

class ResultQueueTable : public ::testing::TestWithParam<SRow>
{};

TEST_P(ResultQueueTable, NumbersOrderAndLoss)
{
    const SRow& row = GetParam();
    SCOPED_TRACE(row.legend);
    CResultQueue<SResult> queue(row.capacity);
    for (int i = 0; i < row.pushed; ++i)
        queue.Push({0, 100 + i});
    EXPECT_EQ(queue.Newest(), static_cast<std::uint64_t>(row.pushed));

    std::vector<std::uint64_t> taken;
    SResult out;
    while (queue.TakeUpTo(row.upTo, out)) {
        // The payload travels with its number.
        EXPECT_EQ(out.payload, 100 + static_cast<int>(out.number) - 1);
        taken.push_back(out.number);
    }
    EXPECT_EQ(taken, row.taken);
    EXPECT_EQ(queue.Size(), row.left);
    EXPECT_EQ(queue.WithWaiting([](std::deque<SResult>& waiting) { return waiting.size(); }), row.left);
}

INSTANTIATE_TEST_SUITE_P(Rows, ResultQueueTable, ::testing::ValuesIn(kRows));

TEST(ResultQueue, ATakeThatFindsNoneLeavesTheOutputAsItWas)
{
    CResultQueue<SResult> queue(4);
    queue.Push({0, 7});
    SResult out{42, 42};
    EXPECT_FALSE(queue.TakeUpTo(0, out));
    EXPECT_EQ(out.number, 42u);
    EXPECT_EQ(out.payload, 42);
}

}  // namespace
