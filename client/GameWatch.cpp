#include "client/GameWatch.h"

#include "common/DebugLog.h"
#include "client/RunningProcessFinder.h"
#include "common/WorkerTop.h"

GameWatch::~GameWatch() { Stop(); }

bool GameWatch::Create(HWND window) {
    window_ = window;
    stopEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!stopEvent_) {
        DebugLog("[PUBGMonitor] stop event not created (%lu), no game watch \n", GetLastError());
        return false;
    }
    return true;
}

bool GameWatch::Start() {
    if (!stopEvent_ || worker_) return false;
    worker_.Reset(CreateThread(nullptr, 0, PUBGMonitor, this, 0, nullptr));
    return worker_.IsValid();
}

void GameWatch::Stop() {
    if (stopEvent_) SetEvent(stopEvent_.Get());
    if (worker_) WaitForSingleObject(worker_.Get(), INFINITE);
    worker_.Reset();
    stopEvent_.Reset();
}

// While no game runs the worker looks every 500 ms; while one runs it waits on that process
// (and the stop event) and looks again the moment it ends, as another copy may still run.
DWORD WINAPI GameWatch::PUBGMonitor(void* parameter) {
    return RunWorkerTop([parameter] { return static_cast<GameWatch*>(parameter)->Monitor(); }, [](const char* what) { DebugLog("[PUBGMonitor] ended by an exception: %s \n", what); });
}

DWORD GameWatch::Monitor() {
    GameWatch& watch = *this;
    RunningProcessFinder finder(GameExeNameW);
    HANDLE game = nullptr;  // the finder's, valid until its next Look
    for (;;) {
        if (game) {
            HANDLE waits[] = {watch.stopEvent_.Get(), game};
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0) break;
            if (woke != WAIT_OBJECT_0 + 1 && WaitForSingleObject(watch.stopEvent_.Get(), GameCheckIntervalMs) != WAIT_TIMEOUT)
                break;
        } else if (WaitForSingleObject(watch.stopEvent_.Get(), GameCheckIntervalMs) != WAIT_TIMEOUT) {
            break;
        }
        const RunningProcessFinder::Sighting sighting = finder.Look();
        game = sighting.process;
        if (sighting.running && !watch.gameRunning_) {
            watch.gameRunning_ = true;
            DebugLog("[PUBGMonitor] CHECK PUBG Alive \n");
        } else if (!sighting.running && watch.gameRunning_) {
            watch.gameRunning_ = false;
            DebugLog("[PUBGMonitor] CHECK PUBG Exit ==> msg_jsnotify_pubg_exit \n");
            PostMessageW(watch.window_, ClientMsg::GameExit, 0, 0);
        }
    }
    DebugLog("[PUBGMonitor] MonitorThread Exit \n");
    return 0;
}
