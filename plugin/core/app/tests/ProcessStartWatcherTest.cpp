// The process-start watch: each signal of the dialer's event reaches the owner on its own
// thread; after Stop nothing does.
#include "plugin/core/app/ProcessStartWatcher.h"

#include <gtest/gtest.h>

#include "common/UniqueHandle.h"
#include "plugin/core/dialer/DialerContract.h"
#include "tests/support/TestUiQueue.h"

TEST(ProcessStartWatcher, EachSignalReachesTheOwnersThreadAndNoneAfterStop) {
    TestUiQueue queue;
    int starts = 0;
    DWORD seenOn = 0;
    ProcessStartWatcher watcher;
    watcher.Start(queue.Poster(), [&] {
        ++starts;
        seenOn = GetCurrentThreadId();
    });
    ASSERT_TRUE(watcher.Running());
    // If the name already exists, this opens that same event and the reset and initial state
    // arguments are ignored.
    UniqueHandle started(CreateEventW(nullptr, FALSE, FALSE, ProcessStartEventName));
    ASSERT_TRUE(started);
    for (int round = 1; round <= 2; ++round) {
        SetEvent(started.Get());
        // Each signal must be seen before the next is set: an event holds no count, so two quick
        // signals could merge into one.
        for (const ULONGLONG begin = GetTickCount64(); starts < round && GetTickCount64() - begin < 5000;) queue.Pump(20);
        EXPECT_EQ(starts, round);
    }
    EXPECT_EQ(seenOn, GetCurrentThreadId());
    const ULONGLONG before = GetTickCount64();
    watcher.Stop();
    EXPECT_LT(GetTickCount64() - before, 1000u);
    EXPECT_FALSE(watcher.Running());
    SetEvent(started.Get());
    // Leaves time for a late callback to run; without it the count would be 2 even if one were
    // still queued.
    queue.PumpFor(300);
    EXPECT_EQ(starts, 2);
}
