#include "client/GameWatch.h"

#include "common/DebugLog.h"
#include "common/ProcessUtils.h"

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

DWORD WINAPI GameWatch::PUBGMonitor(void* parameter) {
    GameWatch& watch = *static_cast<GameWatch*>(parameter);
    while (WaitForSingleObject(watch.stopEvent_.Get(), GameCheckIntervalMs) == WAIT_TIMEOUT) {
        const bool found = FindProcessByName(GameExeNameW);
        if (found && !watch.gameRunning_) {
            watch.gameRunning_ = true;
            DebugLog("[PUBGMonitor] CHECK PUBG Alive \n");
        } else if (!found && watch.gameRunning_) {
            watch.gameRunning_ = false;
            DebugLog("[PUBGMonitor] CHECK PUBG Exit ==> msg_jsnotify_pubg_exit \n");
            PostMessageW(watch.window_, msg_jsnotify_pubg_exit, 0, 0);
        }
    }
    DebugLog("[PUBGMonitor] MonitorThread Exit \n");
    return 0;
}
