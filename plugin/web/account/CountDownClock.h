// The account's remaining seconds, counted down once a period (CountDown) without a timer:
// the value is worked out from the clock when it is read. The ticks keep the phase they
// would have as a periodic timer started by Start, so a value set between two ticks moves
// at the next tick, as it would with the timer. Any thread may read; the window's thread
// writes.
#pragma once

#include <windows.h>

#include <mutex>

class CountDownClock {
public:
    explicit CountDownClock(UINT periodMs) : periodMs_(periodMs ? periodMs : 1) {}

    // The ticks begin `periodMs` after `nowMs`. Before Start nothing counts down.
    void Start(ULONGLONG nowMs);
    void Set(long long value, ULONGLONG nowMs);
    long long Value(ULONGLONG nowMs) const;

private:
    unsigned long long TicksAt(ULONGLONG nowMs) const;  // mutex held

    const UINT periodMs_;
    mutable std::mutex mutex_;
    bool started_ = false;
    ULONGLONG origin_ = 0;
    long long value_ = 0;                 // as set
    unsigned long long ticksAtSet_ = 0;   // ticks already passed when it was set
};
