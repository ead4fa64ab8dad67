#include "client/app/QueueTimer.h"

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
    DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    timer_ = nullptr;
}

VOID CALLBACK QueueTimer::Expired(PVOID self, BOOLEAN) { static_cast<QueueTimer*>(self)->OnExpiry(); }

}  // namespace QUELLAN_UTIL
