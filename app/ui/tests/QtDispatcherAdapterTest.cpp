// The dispatcher's timers and messages on the Qt event loop: the
// user-interface thread wakes when there is something to deliver, not
// between.
#include "app/ui/QtDispatcherAdapter.h"
#include "QtTestSupport.h"
#include "platform/MessageDispatcher.h"

#include <gtest/gtest.h>

using namespace app;
using namespace shelltest;

namespace {

TEST(QtDispatcherAdapterTest, ATimerWakesTheThreadOnlyWhenItIsDue)
{
    QtApp();
    CQtDispatcherAdapter adapter;
    ASSERT_TRUE(WaitFor([&] { return adapter.Passes() > 0; }));

    int ticks = 0;
    // The shortest period a timer has: its due times fall anywhere within a
    // millisecond.
    const UINT_PTR id = ::SetTimer(0, 0, 10, [&ticks](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    ASSERT_NE(id, 0u);
    const auto before = adapter.Passes();
    ASSERT_TRUE(WaitFor([&] { return ticks >= 20; }));
    ::KillTimer(0, id);
    // One pass a tick, and one for SetTimer's own wake; a few spare for a
    // message some other part of the test support posts.
    EXPECT_LE(adapter.Passes() - before, static_cast<unsigned long long>(ticks) + 3);
}

// Messages between two ticks are delivered in passes of their own, which
// leave the wait for the next tick as it was set.
TEST(QtDispatcherAdapterTest, MessagesBetweenTheTicksLeaveTheTimersWaitAsItIs)
{
    QtApp();
    CQtDispatcherAdapter adapter;
    ASSERT_TRUE(WaitFor([&] { return adapter.Passes() > 0; }));
    int received = 0;
    const HWND window = ::CreateMessageWindow([&received](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++received;
        return 0;
    });
    ASSERT_NE(window, HWND{});
    const UINT_PTR id = ::SetTimer(window, 1, 60000);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return adapter.TimerStarts() > 0; }));
    const auto starts = adapter.TimerStarts();
    const auto passes = adapter.Passes();
    for (int k = 1; k <= 10; ++k) {
        ASSERT_TRUE(::PostMessage(window, WM_USER + 1, 0, 0));
        ASSERT_TRUE(WaitFor([&] { return received == k; }));
    }
    EXPECT_GE(adapter.Passes() - passes, 10u) << "a pass a message";
    EXPECT_EQ(adapter.TimerStarts(), starts);
    ::KillTimer(window, id);
    ::DestroyWindow(window);
}

}  // namespace
