#include "client/GameWatch.h"

#include "common/DebugLog.h"
#include "client/RunningProcessFinder.h"

namespace {

// While no game runs the worker looks every 500 ms; while one runs it waits on that process
// (and the stop event) and looks again the moment it ends, as another copy may still run.
void PUBGMonitor(HWND window, const WorkerStop& stop) {
    RunningProcessFinder finder(GameExeNameW);
    bool gameRunning = false;
    HANDLE game = nullptr;  // the finder's, valid until its next Look
    for (;;) {
        if (game) {
            HANDLE waits[] = {stop.Event(), game};
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0) break;
            if (woke != WAIT_OBJECT_0 + 1 && stop.WaitFor(GameCheckIntervalMs)) break;
        } else if (stop.WaitFor(GameCheckIntervalMs)) {
            break;
        }
        const RunningProcessFinder::Sighting sighting = finder.Look();
        game = sighting.process;
        if (sighting.running && !gameRunning) {
            gameRunning = true;
            DebugLog("[PUBGMonitor] CHECK PUBG Alive \n");
        } else if (!sighting.running && gameRunning) {
            gameRunning = false;
            DebugLog("[PUBGMonitor] CHECK PUBG Exit ==> msg_jsnotify_pubg_exit \n");
            PostMessageW(window, ClientMsg::GameExit, 0, 0);
        }
    }
    DebugLog("[PUBGMonitor] MonitorThread Exit \n");
}

}  // namespace

bool GameWatch::Create(HWND window) {
    window_ = window;
    created_ = true;
    return true;
}

bool GameWatch::Start() {
    if (!created_ || started_) return false;
    started_ = worker_.Start(nullptr, nullptr, [window = window_](Worker<>::Context& context) {
        PUBGMonitor(window, context.Stop());
    });
    return started_;
}

void GameWatch::Stop() { worker_.Stop(); }
