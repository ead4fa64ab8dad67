/*
 * Counts down by arithmetic on the caller's clock: each read takes the ticks passed since Start,
 * less those passed at Set.
 */
#include "plugin/web/account/CountDownClock.h"

#include "plugin/web/account/AccountRules.h"

unsigned long long CountDownClock::TicksAt(ULONGLONG nowMs) const {
    if (!started_ || nowMs < origin_) return 0;
    return (nowMs - origin_) / periodMs_;
}

void CountDownClock::Start(ULONGLONG nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return;
    started_ = true;
    origin_ = nowMs;
    ticksAtSet_ = 0;
}

void CountDownClock::Set(long long value, ULONGLONG nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
    // With period 1000, Start at 0 and Set at 1500, one tick is remembered; a read at 2000 counts
    // one more.
    ticksAtSet_ = TicksAt(nowMs);
}

long long CountDownClock::Value(ULONGLONG nowMs) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const unsigned long long ticks = TicksAt(nowMs);
    return CountDownBy(value_, ticks > ticksAtSet_ ? ticks - ticksAtSet_ : 0);
}
