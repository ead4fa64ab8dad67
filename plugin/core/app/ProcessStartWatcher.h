// WatchProcessStart: waits, round after round, for the dialer's "EVENT_PROCESSSTART_QUELLAN"
// and tells its owner on the owner's thread, which then shows the process notice box. The
// wait runs on a Worker that holds nothing of the owner; Stop (or the end of this object)
// ends it within its bound.
#pragma once

#include <windows.h>

#include <functional>

#include "common/Worker.h"
#include "plugin/log/DebugLog.h"

class ProcessStartWatcher {
public:
    // `onStart` runs on the owner's thread (through `poster`) after each signal.
    void Start(UiPoster poster, std::function<void()> onStart);
    void Stop() { worker_.Stop(); }
    bool Running() const { return worker_.Running(); }

private:
    Worker<NoMessage> worker_{L"进程启动监视线程", 3000, LogWorkerEscape};
};
