#include "client/bridge/PluginWatch.h"

#include <tlhelp32.h>

#include <memory>

#include "client/bridge/SpeedAgent.h"
#include "common/DebugLog.h"
#include "common/ProcessUtils.h"
#include "common/WorkerTop.h"

namespace {

// What the watch's thread owns: handles of its own, nothing of the agent.
struct WatchContext {
    UniqueHandle plugin;
    UniqueHandle stop;
};

UniqueHandle Duplicate(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS))
        return {};
    return UniqueHandle(copy);
}

DWORD WINAPI WatchThread(void* raw) {
    std::unique_ptr<WatchContext> context(static_cast<WatchContext*>(raw));
    return RunWorkerTop(
        [&] {
            HANDLE waits[] = {context->stop.Get(), context->plugin.Get()};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
            DWORD code = 0;
            GetExitCodeProcess(context->plugin.Get(), &code);
            DebugLog("[SpeedAgent] the plug-in ended by itself (exit code 0x%08lX): disconnecting its dialer \n", code);
            DisconnectOrphanedDialer();
            return 0;
        },
        [](const char* what) { DebugLog("[SpeedAgent] plug-in watch ended by an exception: %s \n", what); });
}

}  // namespace

bool DisconnectOrphanedDialer(DWORD waitMs) {
    PROCESSENTRY32W entry{};
    if (!FindProcessByName(DialerExeNameW, &entry)) return false;
    UniqueHandle dialer(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!dialer) return false;
    // The dialer holds the event open, so it outlives the plug-in that made it.
    UniqueHandle disconnect(OpenEventW(EVENT_MODIFY_STATE, FALSE, DialerDisconnectEventNameW));
    if (disconnect) SetEvent(disconnect.Get());
    if (disconnect && WaitForSingleObject(dialer.Get(), waitMs) == WAIT_OBJECT_0) {
        DebugLog("[SpeedAgent] the dialer %lu disconnected \n", entry.th32ProcessID);
        return true;
    }
    DebugLog("[SpeedAgent] the dialer %lu did not disconnect: ended \n", entry.th32ProcessID);
    if (disconnect) ResetEvent(disconnect.Get());  // it must not end the next dialer
    TerminateProcess(dialer.Get(), 0);
    return WaitForSingleObject(dialer.Get(), ProcessExitWaitMs) == WAIT_OBJECT_0;
}

void PluginWatch::Watch(HANDLE plugin) {
    Stop();
    auto context = std::make_unique<WatchContext>();
    context->plugin = Duplicate(plugin);
    stop_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    context->stop = Duplicate(stop_.Get());
    if (!context->plugin || !context->stop) return;
    thread_.Reset(CreateThread(nullptr, 0, WatchThread, context.get(), 0, nullptr));
    if (thread_) context.release();  // the thread owns it now
}

void PluginWatch::Stop() {
    if (stop_) SetEvent(stop_.Get());
    if (thread_ && WaitForSingleObject(thread_.Get(), OrphanDialerDisconnectWaitMs + ProcessExitWaitMs) != WAIT_OBJECT_0)
        DebugLog("[SpeedAgent] the plug-in watch did not end in time \n");
    thread_.Reset();
    stop_.Reset();
}
