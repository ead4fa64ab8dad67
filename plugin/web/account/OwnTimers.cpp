#include "plugin/web/account/OwnTimers.h"

void OwnTimers::Started(UINT_PTR id, UINT periodMs, ULONGLONG now) {
    // The system runs a timer at 10 ms at the least.
    const ULONGLONG period = periodMs < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : periodMs;
    timers_[id] = Timer{period, now + period};
}

void OwnTimers::Stopped(UINT_PTR id) {
    timers_.erase(id);
}

bool OwnTimers::Accept(UINT_PTR id, ULONGLONG now) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    Timer& timer = it->second;
    if (now + SlackMs < timer.due) return false;
    // The system keeps a timer's phase: a late tick does not move the next one.
    do {
        timer.due += timer.period;
    } while (timer.due <= now + SlackMs);
    return true;
}
