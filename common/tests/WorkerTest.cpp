/*
 * Runs Worker bodies on threads of their own while the test's thread pumps a queue, on which the
 * handlers run. A body sends a value with Context::Deliver, the queue's poster carries it over,
 * and Pump calls the handler. Events and flags fix the moment at which a stop, a restart or a
 * destruction meets a running body, so that each test sees the order it is about.
 */
#include "common/Worker.h"
#include "tests/support/TestUiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace {

using TestQueue = TestUiQueue;

// Signalled by a body when it has reached its blocking point.
struct Gate {
    // Manual-reset and unsignalled at first: once set, an event stays set, so a wait that begins
    // after SetEvent still returns at once.
    UniqueHandle reached{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

}  // namespace

TEST(Worker, DeliversMessagesToTheOwnersThreadInOrder) {
    TestQueue queue;
    const DWORD ownerThread = GetCurrentThreadId();
    std::vector<int> seen;
    DWORD handlerThread = 0;
    Worker<int> worker(L"counter");
    ASSERT_TRUE(worker.Start(
        queue.Poster(),
        [&](int value) {
            seen.push_back(value);
            handlerThread = GetCurrentThreadId();
        },
        [](Worker<int>::Context& context) {
            for (int i = 1; i <= 3; ++i) context.Deliver(i);
        }));
    // The loop also ends when Pump returns false, so a lost message fails the comparison below
    // instead of hanging the test.
    while (seen.size() < 3 && queue.Pump(2000)) {
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(handlerThread, ownerThread);
}

TEST(Worker, DestroyedWhileItsBodyIgnoresTheStopEndsWithinTheBoundAndNeverCallsBack) {
    TestQueue queue;
    // The body goes on after its Worker is destroyed, so it shares ownership of the gate and the
    // flag instead of referring to locals of the test.
    auto gate = std::make_shared<Gate>();
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    int handled = 0;
    {
        Worker<int> worker(L"deaf", 300);
        ASSERT_TRUE(worker.Start(queue.Poster(), [&](int) { ++handled; },
                                 [gate, delivered](Worker<int>::Context& context) {
                                     SetEvent(gate->reached.Get());
                                     // A peer that never answers: the stop is not looked at.
                                     WaitForSingleObject(gate->release.Get(), 10000);
                                     *delivered = context.Deliver(7);
                                 }));
        ASSERT_EQ(WaitForSingleObject(gate->reached.Get(), 5000), WAIT_OBJECT_0);
        const ULONGLONG before = GetTickCount64();
        // The body is still blocked on release, so Stop returns false, and it must do so long
        // before the body's own wait of 10000 ms runs out.
        EXPECT_FALSE(worker.Stop());
        EXPECT_LT(GetTickCount64() - before, 2000u);
    }
    // The body wakes after its owner is gone; its message is queued but must never run.
    SetEvent(gate->release.Get());
    // Allows up to 100 x 20 ms = 2 s for the body to wake and deliver. The queue is pumped only
    // afterwards; pumped earlier, a count of 0 would prove nothing.
    for (int i = 0; i < 100 && !*delivered; ++i) Sleep(20);
    EXPECT_TRUE(*delivered);
    queue.Pump(200);
    EXPECT_EQ(handled, 0);
}

TEST(Worker, ABodyThatWatchesItsStopEventEndsPromptly) {
    TestQueue queue;
    Worker<> worker(L"watch", 5000);
    auto gate = std::make_shared<Gate>();
    ASSERT_TRUE(worker.Start(queue.Poster(), nullptr, [gate](Worker<>::Context& context) {
        SetEvent(gate->reached.Get());
        // This wait is far longer than the second allowed below, so the test passes only if the
        // stop event cuts it short.
        context.Stop().WaitFor(60000);
    }));
    // Stop has to meet a body that is already running, so the test holds here until the body has
    // signalled.
    ASSERT_EQ(WaitForSingleObject(gate->reached.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(worker.Running());
    const ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(worker.Stop());
    EXPECT_LT(GetTickCount64() - before, 1000u);
    EXPECT_FALSE(worker.Running());
}

TEST(Worker, AnExceptionInTheBodyEndsOnlyThatRun) {
    TestQueue queue;
    int handled = 0;
    Worker<int> worker(L"thrower");
    ASSERT_TRUE(worker.Start(queue.Poster(), [&](int) { ++handled; }, [](Worker<int>::Context& context) {
        context.Deliver(1);
        throw std::runtime_error("bad reply");
    }));
    EXPECT_TRUE(worker.Stop());
    queue.Pump(500);
    EXPECT_EQ(handled, 0);  // the run was stopped before its message arrived
    // The same worker starts again after the throw. The total tells whose messages ran: 2 for this
    // run alone, 3 if the 1 of the earlier run came through as well.
    ASSERT_TRUE(worker.Start(queue.Poster(), [&](int v) { handled += v; }, [](Worker<int>::Context& context) {
        context.Deliver(2);
    }));
    queue.Pump(2000);
    EXPECT_EQ(handled, 2);
}

TEST(Worker, MessagesOfAnEarlierRunAreDroppedAfterARestart) {
    TestQueue queue;
    std::vector<int> seen;
    auto gate = std::make_shared<Gate>();
    Worker<int> worker(L"restart", 200);
    ASSERT_TRUE(worker.Start(queue.Poster(), [&](int v) { seen.push_back(v); }, [gate](Worker<int>::Context& context) {
        WaitForSingleObject(gate->release.Get(), 5000);
        context.Deliver(1);
    }));
    // The first body is still blocked on release, so this Start replaces a run that has not ended.
    ASSERT_TRUE(worker.Start(queue.Poster(), [&](int v) { seen.push_back(v); }, [](Worker<int>::Context& context) {
        context.Deliver(2);
    }));
    // The old body now delivers its 1 while the new run is current; the sleep gives it time to do
    // so before the queue is pumped.
    SetEvent(gate->release.Get());
    Sleep(200);
    for (int i = 0; i < 20 && queue.Pump(50); ++i) {
    }
    EXPECT_EQ(seen, (std::vector<int>{2}));
}

TEST(Worker, AHandlerMayEndItsOwnRun) {
    TestQueue queue;
    Worker<int> worker(L"self-ending");
    int handled = 0;
    ASSERT_TRUE(worker.Start(
        queue.Poster(),
        [&](int) {
            ++handled;
            worker.Stop();
        },
        [](Worker<int>::Context& context) {
            context.Deliver(1);
            context.Deliver(2);
        }));
    // Gives the body time to queue both messages, so that 2 is already waiting when the handler of
    // 1 stops the run.
    Sleep(100);
    queue.Pump(2000);
    // Pumps once more so that message 2 gets its chance to run, should the first call have
    // returned after a single message.
    queue.Pump(100);
    EXPECT_EQ(handled, 1);
}

TEST(Worker, AGoneQueueRefusesDelivery) {
    TestQueue queue;
    queue.Close();
    auto refused = std::make_shared<std::atomic<bool>>(false);
    Worker<int> worker(L"orphan");
    ASSERT_TRUE(worker.Start(queue.Poster(), [](int) {}, [refused](Worker<int>::Context& context) {
        *refused = !context.Deliver(1);
    }));
    EXPECT_TRUE(worker.Stop());
    EXPECT_TRUE(*refused);
}
