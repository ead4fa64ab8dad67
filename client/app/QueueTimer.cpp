/*
 * Passes each expiry from a static callback to the virtual OnExpiry; a non-null `timer_` marks the
 * timer as running, which makes a second Start fail and a second Stop harmless.
 */
#include "client/app/QueueTimer.h"
#include "common/WorkerTop.h"
#include "common/DebugLog.h"

namespace QUELLAN_UTIL {

bool QueueTimer::Start(DWORD dueMs, DWORD periodMs) {
    if (timer_) return false;
    HANDLE timer = nullptr;
    if (!CreateTimerQueueTimer(&timer, nullptr, &QueueTimer::Expired, this, dueMs, periodMs, WT_EXECUTELONGFUNCTION))
        return false;
    timer_ = timer;
    return true;
}

void QueueTimer::Stop() {
    if (!timer_) return;
    // INVALID_HANDLE_VALUE waits for a running callback, so Stop called from OnExpiry would
    // deadlock.
    DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    timer_ = nullptr;
}

VOID CALLBACK QueueTimer::Expired(PVOID self, BOOLEAN) {
    // The system's timer thread runs this: nothing may escape to it.
    RunWorkerTop([self] { return static_cast<QueueTimer*>(self)->OnExpiry(), 0; }, [](const char* what) { DebugLog("[QueueTimer] ended by an exception: %s \n", what); });
}

}  // namespace QUELLAN_UTIL
