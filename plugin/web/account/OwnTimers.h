// The timers a window started itself and when each is next due. Any process on the desktop
// can post a WM_TIMER with any id, so a tick counts only while its timer runs and once its
// period has passed since the last tick that counted (or the start): a forged tick can at
// most stand in for the real one of that period, never add one.
#pragma once

#include <windows.h>

#include <map>

class OwnTimers {
public:
    // Timer messages come in whole ticks of the system clock; a real one may read this much
    // early against GetTickCount64.
    static constexpr ULONGLONG SlackMs = 50;

    void Started(UINT_PTR id, UINT periodMs, ULONGLONG now);
    void Stopped(UINT_PTR id);
    bool IsRunning(UINT_PTR id) const { return timers_.count(id) != 0; }
    // True when a tick of `id` at `now` is one the window's own timer gives; it then counts
    // as that period's tick.
    bool Accept(UINT_PTR id, ULONGLONG now);

private:
    struct Timer {
        ULONGLONG period;
        ULONGLONG due;
    };
    std::map<UINT_PTR, Timer> timers_;
};
