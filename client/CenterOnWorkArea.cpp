/*
 * Works in screen coordinates from the window's rectangle to the final move, and leaves the window
 * where it is if its rectangle or monitor can't be read.
 */
#include "client/CenterOnWorkArea.h"

void CenterOnWorkArea(HWND window) {
    RECT bounds{};
    if (!GetWindowRect(window, &bounds)) return;
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is set first.
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    int left = work.left + (work.right - work.left) / 2 - width / 2;
    int top = work.top + (work.bottom - work.top) / 2 - height / 2;
    // A 1200-wide window on a work area from 0 to 1000 gives 500 - 600 = -100, raised to 0.
    if (left < work.left) {
        left = work.left;
    } else if (left + width > work.right) {
        left = work.right - width;
    }
    if (top < work.top) {
        top = work.top;
    } else if (top + height > work.bottom) {
        top = work.bottom - height;
    }
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
