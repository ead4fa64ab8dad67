/*
 * Feeds one OwnTimers object a fixed timeline of starts, stops and ticks and checks which ticks it
 * accepts. The times are passed in as plain numbers, so nothing waits and no real timer is
 * created. All steps share the one object, so each expectation depends on the steps before it and
 * the table order matters.
 */
#include "plugin/web/account/OwnTimers.h"

#include <gtest/gtest.h>

TEST(OwnTimers, OnlyTicksOfARunningTimerOncePerPeriodCount) {
    struct Step {
        const char* what;
        enum { Start, Stop, Tick } action;
        UINT_PTR id;
        ULONGLONG at;
        bool accepted;  // for ticks
    } steps[] = {
        {"never started", Step::Tick, 60, 100, false},
        {"start", Step::Start, 61, 1000, false},
        {"posted at once", Step::Tick, 61, 1001, false},
        {"posted mid-period", Step::Tick, 61, 1500, false},
        {"another id", Step::Tick, 60, 2000, false},
        {"due, read a tick early", Step::Tick, 61, 1000 + 1000 - OwnTimers::SlackMs, true},
        {"the real one right after the posted one", Step::Tick, 61, 2000, false},
        {"next period", Step::Tick, 61, 3000, true},
        {"late by most of a period", Step::Tick, 61, 4900, true},
        // The system keeps the phase: the next tick is due at 5000, not a period after 4900.
        {"the phase holds after a late tick", Step::Tick, 61, 5000, true},
        {"posted between", Step::Tick, 61, 5500, false},
        {"the next at its phase", Step::Tick, 61, 6000, true},
        {"missed periods", Step::Tick, 61, 9500, true},
        {"then the phase again", Step::Tick, 61, 10000, true},
        {"stop", Step::Stop, 61, 10100, false},
        {"after the stop", Step::Tick, 61, 11000, false},
        {"restart", Step::Start, 61, 11000, false},
        {"the restart's period counts from it", Step::Tick, 61, 11500, false},
        {"restart due", Step::Tick, 61, 12000, true},
    };
    OwnTimers timers;
    for (const Step& step : steps) {
        // With the start at 1000 and a period of 1000, the first tick is due at 2000. One at 2000
        // - SlackMs uses that period up, so 2000 itself is refused. A tick at 9500 covers the
        // missed periods and the next is due at 10000.
        switch (step.action) {
        case Step::Start:
            timers.Started(step.id, 1000, step.at);
            EXPECT_TRUE(timers.IsRunning(step.id));
            break;
        case Step::Stop:
            timers.Stopped(step.id);
            EXPECT_FALSE(timers.IsRunning(step.id));
            break;
        case Step::Tick:
            EXPECT_EQ(timers.Accept(step.id, step.at), step.accepted) << step.what;
            break;
        }
    }
}
