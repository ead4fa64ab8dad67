#include "client/NetworkHelper.h"  // winsock2 before windows.h

#include "client/app/LoginWorkers.h"

#include <memory>

#include "client/VerIni.h"
#include "client/app/ClientMessages.h"
#include "common/Contract.h"
#include "common/DebugLog.h"

namespace {

struct WorkerContext {
    HWND window = nullptr;
    UniqueHandle handle;  // the event or thread the worker waits on
    DWORD value = 0;
};

UniqueHandle Launch(LPTHREAD_START_ROUTINE routine, std::unique_ptr<WorkerContext> context) {
    UniqueHandle thread(CreateThread(nullptr, 0, routine, context.get(), 0, nullptr));
    if (thread) context.release();  // the worker owns it now
    else DebugLog("[CLoginWnd] CreateThread failed: %lu \n", GetLastError());
    return thread;
}

// Pauses `ms`; true when the window's stop event ended the pause early.
bool PauseOrStop(const UniqueHandle& stop, DWORD ms) {
    if (!stop) {
        Sleep(ms);
        return false;
    }
    return WaitForSingleObject(stop.Get(), ms) == WAIT_OBJECT_0;
}

DWORD WINAPI ShowFrontProc(void* window) {
    Sleep(1);
    PostMessageW(static_cast<HWND>(window), ClientMsg::ShowFront, 0, 0);
    return 0;
}

DWORD WINAPI RefreshPageProc(void* raw) {
    std::unique_ptr<WorkerContext> context(static_cast<WorkerContext*>(raw));
    if (context->handle) WaitForSingleObject(context->handle.Get(), NetworkThreadWaitMs);
    QUELLAN_UTIL::NetworkInfo info;
    auto& helper = QUELLAN_UTIL::NetworkHelper::Shared();
    bool ready = helper.GetNetworkInfo(info);
    for (int retries = 0; !ready && retries < 2; ++retries) {
        Sleep(1000);
        ready = helper.GetNetworkInfo(info);
    }
    if (ready) {
        PostMessageW(context->window, ClientMsg::MacInfo, 0, 0);
        SaveNetworkInfo(ClientIniPath(), info);
    } else {
        DebugLog("[CLoginWnd] NetworkHelper Init Failed \n");
    }
    // The timer belongs to the window's thread: it starts it there.
    PostMessageW(context->window, ClientMsg::StartMacInfoTimer, 0, 0);
    return 0;
}

DWORD WINAPI SpeedupProc(void* raw) {
    std::unique_ptr<WorkerContext> context(static_cast<WorkerContext*>(raw));
    DebugLog("[CLoginWnd] SpeedupProc Begin \n");
    if (context->value) {
        HWND plugin = FindWindowW(nullptr, PluginMainWindowTitleW);
        for (int tries = 1; !plugin && tries < PluginWindowTries; ++tries) {
            if (PauseOrStop(context->handle, 1000)) return 0;
            plugin = FindWindowW(nullptr, PluginMainWindowTitleW);
        }
        if (plugin) PostMessageW(context->window, ClientMsg::PluginWindowFound, 0, 0);
        else DebugLog("[CLoginWnd] FindWindow ERROR : %d", static_cast<int>(GetLastError()));
    }
    PostMessageW(context->window, ClientMsg::StopMacInfoTimer, 0, 0);
    DebugLog("[CLoginWnd] SpeedupProc End \n");
    return 0;
}

DWORD WINAPI RenavigateProc(void* raw) {
    std::unique_ptr<WorkerContext> context(static_cast<WorkerContext*>(raw));
    if (!PauseOrStop(context->handle, context->value)) PostMessageW(context->window, ClientMsg::Renavigate, 0, 0);
    return 0;
}

DWORD WINAPI MonitorExitProc(void* raw) {
    std::unique_ptr<WorkerContext> context(static_cast<WorkerContext*>(raw));
    if (WaitForSingleObject(context->handle.Get(), ExitAnswerWaitMs) == WAIT_OBJECT_0) {
        DebugLog("[CLoginWnd] MonitorExitProc Event Exit \n");
    } else {
        DebugLog("[CLoginWnd] MonitorExitProc TIMEOUT \n");
        PostMessageW(context->window, ClientMsg::FinishExit, 0, 0);
    }
    return 0;
}

std::unique_ptr<WorkerContext> Context(HWND window, HANDLE handle, DWORD value = 0) {
    auto context = std::make_unique<WorkerContext>();
    context->window = window;
    context->handle = DuplicateForWorker(handle);
    context->value = value;
    return context;
}

}  // namespace

UniqueHandle DuplicateForWorker(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, SYNCHRONIZE | EVENT_MODIFY_STATE,
                                    FALSE, DUPLICATE_SAME_ACCESS))
        return UniqueHandle();
    return UniqueHandle(copy);
}

UniqueHandle StartShowFrontProc(HWND window) {
    UniqueHandle thread(CreateThread(nullptr, 0, ShowFrontProc, window, 0, nullptr));
    return thread;
}

UniqueHandle StartRefreshPageProc(HWND window, HANDLE networkThread) {
    return Launch(RefreshPageProc, Context(window, networkThread));
}

UniqueHandle StartSpeedupProc(HWND window, bool pluginMode, HANDLE stop) {
    return Launch(SpeedupProc, Context(window, stop, pluginMode ? 1 : 0));
}

UniqueHandle StartRenavigateProc(HWND window, DWORD waitMs, HANDLE stop) {
    return Launch(RenavigateProc, Context(window, stop, waitMs));
}

UniqueHandle StartMonitorExitProc(HWND window, HANDLE exitEvent) {
    return Launch(MonitorExitProc, Context(window, exitEvent));
}
