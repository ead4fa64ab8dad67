/*
 * Moves real windows with CenterOnWorkArea and compares their rectangles with the work area of the
 * nearest monitor, which is the screen without the taskbar. Expected positions are computed from
 * the monitor at run time, so the tests hold for any resolution.
 */
#include "client/CenterOnWorkArea.h"

#include <gtest/gtest.h>

namespace {

struct TestWindow {
    HWND handle = nullptr;
    TestWindow(int x, int y, int width, int height) {
        handle = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"center-test", WS_POPUP, x, y, width,
                                 height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TestWindow() {
        if (handle) DestroyWindow(handle);
    }
    RECT Rect() const {
        RECT r{};
        GetWindowRect(handle, &r);
        return r;
    }
};

RECT WorkArea(HWND window) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

}  // namespace

TEST(CenterOnWorkArea, CentresWithIntegerHalvesAndKeepsTheSize) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{300, 200}, Case{301, 199}, Case{610, 500}}) {
        TestWindow window(3, 7, c.width, c.height);
        ASSERT_NE(window.handle, nullptr);
        const RECT work = WorkArea(window.handle);
        CenterOnWorkArea(window.handle);
        const RECT r = window.Rect();
        // Each half is rounded down by itself. With a work area from 0 to 1920 and a width of 301
        // the left edge is 960 - 150 = 810, whereas halving the difference would give 809.
        EXPECT_EQ(r.left, work.left + (work.right - work.left) / 2 - c.width / 2) << c.width;
        EXPECT_EQ(r.top, work.top + (work.bottom - work.top) / 2 - c.height / 2) << c.height;
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
    }
}

TEST(CenterOnWorkArea, WindowLargerThanTheWorkAreaStartsAtItsTopLeft) {
    TestWindow probe(0, 0, 10, 10);
    const RECT work = WorkArea(probe.handle);
    // Plain centring would put the left edge 60 pixels outside the work area.
    const int width = work.right - work.left + 120;
    const int height = work.bottom - work.top + 80;
    TestWindow window(40, 40, width, height);
    ASSERT_NE(window.handle, nullptr);
    CenterOnWorkArea(window.handle);
    const RECT r = window.Rect();
    EXPECT_EQ(r.left, work.left);
    EXPECT_EQ(r.top, work.top);
    EXPECT_EQ(r.right - r.left, width);
}
