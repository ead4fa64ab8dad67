// Calls from other threads, the modal loop's result, animations started from
// WM_SHOWWINDOW and when hidden translucent windows render.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace QnUi;

namespace {

constexpr UINT WakeMessage = WM_APP + 0x3F03;  // the kit's wake-up message number

class Calls : public ::testing::Test {
protected:
    TestWindow window;
    void SetUp() override {
        ASSERT_TRUE(window.Open(L"full.xml", 200, 150)) << std::string(window.error.begin(), window.error.end());
        ASSERT_TRUE(PumpUntil([&] { return window.Count(EventKind::WindowInit) > 0; }, 3000));
    }
    Control* Find(const wchar_t* name) { return window.FindControl(std::wstring(name)); }
};

TEST_F(Calls, AWaitingCallRunsOnTheWindowThreadAndSaysSo) {
    DWORD uiThread = GetCurrentThreadId();
    std::atomic<DWORD> ranOn{0};
    std::atomic<int> returned{-1};
    std::thread worker([&] {
        bool ran = window.RunOnWindowThread([&] {
            ranOn = GetCurrentThreadId();
            Find(L"title")->SetAttribute(L"text", L"已加速");
        });
        returned = ran ? 1 : 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return returned != -1; }, 3000));
    worker.join();
    EXPECT_EQ(1, returned.load());
    EXPECT_EQ(uiThread, ranOn.load());
    EXPECT_EQ(L"已加速", Find(L"title")->GetText());
    // On the window's own thread the call runs at once.
    bool now = false;
    EXPECT_TRUE(window.RunOnWindowThread([&] { now = true; }));
    EXPECT_TRUE(now);
}

TEST_F(Calls, EveryWaitingCallReturnsOnlyOnceItsOwnWorkRan) {
    // Callers' waits are reused from call to call and from thread to thread: a wake-up left
    // over from an earlier call would let a later one return before its work ran.
    constexpr int Calls = 150;
    std::atomic<int> early{0}, finished{0};
    auto caller = [&](std::atomic<int>& last) {
        for (int i = 1; i <= Calls; ++i) {
            if (!window.RunOnWindowThread([&last, i] { last = i; }) || last != i) ++early;
        }
        ++finished;
    };
    std::atomic<int> lastOfFirst{0}, lastOfSecond{0};
    std::thread first([&] { caller(lastOfFirst); });
    std::thread second([&] { caller(lastOfSecond); });
    ASSERT_TRUE(PumpUntil([&] { return finished == 2; }, 20000));
    first.join();
    second.join();
    EXPECT_EQ(0, early.load());
    EXPECT_EQ(Calls, lastOfFirst.load());
    EXPECT_EQ(Calls, lastOfSecond.load());
    // A thread that comes later gets a wait that is not already signalled.
    std::atomic<int> ran{0}, returned{-1};
    std::thread late([&] { returned = window.RunOnWindowThread([&] { ran = 1; }) && ran == 1 ? 1 : 0; });
    ASSERT_TRUE(PumpUntil([&] { return returned != -1; }, 3000));
    late.join();
    EXPECT_EQ(1, returned.load());
}

TEST_F(Calls, PostedCallsDoNotBlockTheWorkerAndRunInOrder) {
    std::vector<int> order;
    // The window's thread waits for the worker: a waiting call would deadlock here.
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(window.PostToWindowThread([&order, i] { order.push_back(i); }));
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing ran on the worker
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 5; }, 3000));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    // Posting on the window's thread queues too.
    bool later = false;
    EXPECT_TRUE(window.PostToWindowThread([&] { later = true; }));
    EXPECT_FALSE(later);
    EXPECT_TRUE(PumpUntil([&] { return later; }, 3000));
}

TEST_F(Calls, TheWakeMessageCarriesNothingTheWindowTrusts) {
    // Any process can send this number with any parameters; the kit must not use them.
    int garbage = 0;
    SendMessageW(window.GetHWND(), WakeMessage, 0x1234, reinterpret_cast<LPARAM>(&garbage));
    SendMessageW(window.GetHWND(), WakeMessage, 0, 0xDEADBEEF);
    PostMessageW(window.GetHWND(), WakeMessage, 7, 0x10);
    PumpFor(50);
    EXPECT_TRUE(IsWindow(window.GetHWND()));
    EXPECT_EQ(0, garbage);
    // Queued work still runs once, however many wake-ups arrive.
    int runs = 0;
    std::thread worker([&] { window.PostToWindowThread([&] { ++runs; }); });
    worker.join();
    for (int i = 0; i < 3; ++i) SendMessageW(window.GetHWND(), WakeMessage, 0, 0);
    PumpFor(50);
    EXPECT_EQ(1, runs);
}

TEST_F(Calls, WorkQueuedForAWindowThatIsGoneIsDropped) {
    std::atomic<int> runs{0};
    std::atomic<DWORD> ranOn{0};
    std::thread worker([&] {
        window.PostToWindowThread([&] {
            ++runs;
            ranOn = GetCurrentThreadId();
        });
    });
    worker.join();
    DestroyWindow(window.GetHWND());  // before the queue was run
    PumpFor(50);
    EXPECT_EQ(0, runs.load());
    // After destruction nothing is queued or run, on any thread.
    std::atomic<int> posted{-1}, waited{-1};
    std::thread late([&] {
        posted = window.PostToWindowThread([&] { ++runs; }) ? 1 : 0;
        waited = window.RunOnWindowThread([&] { ++runs; }) ? 1 : 0;
    });
    late.join();
    EXPECT_EQ(0, posted.load());
    EXPECT_EQ(0, waited.load());
    EXPECT_EQ(0, runs.load());
}

TEST_F(Calls, AWaitingCallEndsWhenTheWindowIsDestroyedFirst) {
    std::atomic<int> runs{0}, returned{-1};
    int step = 0;
    // The first call destroys the window; the second, already queued, must not run and its
    // caller must be released.
    std::thread first([&] { window.PostToWindowThread([&] { ++step; DestroyWindow(window.GetHWND()); }); });
    first.join();
    std::thread second([&] { returned = window.RunOnWindowThread([&] { ++runs; }) ? 1 : 0; });
    // Give the second call time to be queued behind the first.
    Sleep(200);
    ASSERT_TRUE(PumpUntil([&] { return returned != -1; }, 3000));
    second.join();
    EXPECT_EQ(1, step);
    EXPECT_EQ(0, runs.load());
    EXPECT_EQ(0, returned.load());
}

TEST(CallsToAWindowObject, AreReleasedWhenTheObjectIsDestroyed) {
    auto window = std::make_unique<TestWindow>();
    ASSERT_TRUE(window->Open(L"lower_case.xml", 60, 60, false));
    std::atomic<int> returned{-1}, runs{0};
    TestWindow* target = window.get();
    std::thread waiter([&] { returned = target->RunOnWindowThread([&] { ++runs; }) ? 1 : 0; });
    Sleep(200);     // queued, not yet run: this thread does not pump
    window.reset();  // destroyed with the call pending
    DWORD start = GetTickCount();
    while (returned == -1 && GetTickCount() - start < 3000) Sleep(10);
    EXPECT_EQ(0, returned.load()) << "the waiting caller was not released";
    if (returned == -1) waiter.detach();  // hung: do not block the whole test program
    else waiter.join();
    PumpFor(50);
    EXPECT_EQ(0, runs.load());
}

TEST(CallsToAWindowObject, APosterOutlivesTheObjectAndRefusesOnceItIsGone) {
    auto window = std::make_unique<TestWindow>();
    ASSERT_TRUE(window->Open(L"lower_case.xml", 60, 60, false));
    auto poster = window->Poster();
    std::atomic<int> runs{0};
    std::thread([&] { EXPECT_TRUE(poster([&] { ++runs; })); }).join();
    ASSERT_TRUE(PumpUntil([&] { return runs == 1; }, 3000));
    window.reset();
    std::atomic<int> accepted{-1};
    std::thread([&] { accepted = poster([&] { ++runs; }) ? 1 : 0; }).join();
    PumpFor(50);
    EXPECT_EQ(0, accepted.load());
    EXPECT_EQ(1, runs.load());
}

// The modal loop's result variable lives in ShowModal's frame. Once it has returned, a
// second life of the same window must write nothing there.
__attribute__((noinline)) UINT RunModal(TestWindow& dialog, HWND owner) {
    if (!dialog.Open(L"full.xml", 80, 80, false, 0, owner)) return 0;
    dialog.onEvent = [&](const Event& e) {
        if (e.kind == EventKind::WindowInit) dialog.Close(0x77);
    };
    return dialog.ShowModal();
}

__attribute__((noinline)) int CountChangedAfterSecondLife(TestWindow& dialog, HWND owner) {
    volatile UINT canary[512];
    for (auto& c : canary) c = 0xA5A5A5A5;
    dialog.onEvent = nullptr;
    if (dialog.Open(L"full.xml", 80, 80, false, 0, owner)) DestroyWindow(dialog.GetHWND());
    int changed = 0;
    for (auto& c : canary) changed += c != 0xA5A5A5A5;
    return changed;
}

TEST(Modal, AFinishedModalLoopIsNeverWrittenAgain) {
    TestWindow owner;
    ASSERT_TRUE(owner.Open(L"lower_case.xml", 50, 50));
    TestWindow dialog;
    EXPECT_EQ(0x77u, RunModal(dialog, owner.GetHWND()));
    EXPECT_FALSE(IsWindow(dialog.GetHWND()));
    EXPECT_EQ(0, CountChangedAfterSecondLife(dialog, owner.GetHWND()));
    // Closing a window that is not modal leaves a disabled owner as it is.
    EnableWindow(owner.GetHWND(), FALSE);
    ASSERT_TRUE(dialog.Open(L"full.xml", 80, 80, false, 0, owner.GetHWND()));
    SendMessageW(dialog.GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(owner.GetHWND()));
    EnableWindow(owner.GetHWND(), TRUE);
}

// A window that starts its animations from WM_SHOWWINDOW, as the plug-in's windows do.
class AnimatingWindow : public TestWindow {
public:
    int showMessages = 0;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SHOWWINDOW) {
            if (++showMessages > 50) return 0;  // recursion: stop before the stack runs out
            if (wParam) AnimateShow(Animation::GrowFromCentre, 200);
            else AnimateHide(Animation::FadeOut, 200);
        }
        return TestWindow::HandleMessage(message, wParam, lParam);
    }
};

TEST(Animations, StartingThemFromShowWindowDoesNotRecurse) {
    struct Case {
        const wchar_t* layout;
    } cases[] = {{L"translucent.xml"}, {L"lower_case.xml"}};
    for (const auto& c : cases) {
        AnimatingWindow window;
        ASSERT_TRUE(window.Open(c.layout, 700, 40, false));
        window.AnimateShow(Animation::GrowFromCentre, 200);
        EXPECT_TRUE(PumpUntil([&] { return !window.IsAnimating(); }, 5000));
        EXPECT_TRUE(IsWindowVisible(window.GetHWND()));
        EXPECT_LE(window.showMessages, 2) << "showing";
        window.showMessages = 0;
        window.AnimateHide(Animation::FadeOut, 200);
        EXPECT_TRUE(PumpUntil([&] { return !window.IsAnimating(); }, 5000));
        EXPECT_FALSE(IsWindowVisible(window.GetHWND()));
        EXPECT_LE(window.showMessages, 2) << "hiding";
        // The program's own ShowWindow, with its handler animating.
        window.showMessages = 0;
        window.ShowWindow(true, false);
        EXPECT_TRUE(PumpUntil([&] { return !window.IsAnimating(); }, 5000));
        EXPECT_TRUE(IsWindowVisible(window.GetHWND()));
        EXPECT_LE(window.showMessages, 2) << "shown by the program";
    }
}

bool PixelAlpha(TestWindow& window, int x, int y, BYTE& alpha) {
    std::vector<BYTE> frame(80 * 40 * 4);
    if (!window.CaptureClient(frame.data(), 80, 40)) return false;
    alpha = frame[(y * 80 + x) * 4 + 3];
    return true;
}

TEST(Translucent, AHiddenWindowRendersWhenShown) {
    TestWindow window;
    ASSERT_TRUE(window.Open(L"translucent.xml", 800, 40, false));
    window.FindControl(std::wstring(L"half"))->SetAttribute(L"visible", L"0");
    window.FindControl(std::wstring(L"half"))->SetAttribute(L"visible", L"1");
    PumpFor(100);
    BYTE alpha = 0;
    EXPECT_FALSE(PixelAlpha(window, 15, 15, alpha)) << "a never shown window rendered a frame";
    window.ShowWindow(true, false);
    ASSERT_TRUE(PixelAlpha(window, 15, 15, alpha));
    EXPECT_EQ(255, alpha);  // the opaque red half is there at once
    // While hidden, changes wait for the next showing.
    window.ShowWindow(false);
    window.FindControl(std::wstring(L"half"))->SetAttribute(L"visible", L"0");
    PumpFor(100);
    ASSERT_TRUE(PixelAlpha(window, 15, 15, alpha));
    EXPECT_EQ(255, alpha);
    // Shown by SetWindowPos, which sends no WM_SHOWWINDOW.
    SetWindowPos(window.GetHWND(), nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(PixelAlpha(window, 15, 15, alpha));
    EXPECT_EQ(0, alpha);
}

TEST(Colours, AlphaComesFirstInLayouts) {
    TestWindow window;
    ASSERT_TRUE(window.BuildLayout(TestZip(), L"plugin_colors.xml", &window.error)) << std::string(window.error.begin(), window.error.end());
    struct Case {
        const wchar_t* name;
        Argb text, back;
    } cases[] = {
        {L"status", 0xFFFFD700u, 0u},
        {L"fromTable", 0xFFFFD700u, 0x80000000u},
    };
    for (const auto& c : cases) {
        Control* control = window.FindControl(std::wstring(c.name));
        ASSERT_TRUE(control);
        EXPECT_EQ(c.text, control->GetTextColor());
        EXPECT_EQ(c.back, control->GetBkColor());
    }
}

}  // namespace
