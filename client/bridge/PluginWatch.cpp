/*
 * Ends a dialer whose plug-in is gone. PluginWatch waits on a worker for the plug-in's process to
 * end and then calls DisconnectOrphanedDialer, which first asks through the named event and
 * terminates the process only if that fails. Ending the plug-in on purpose needs Stop beforehand,
 * or the worker takes its end for a crash.
 */
#include "client/bridge/PluginWatch.h"

#include <tlhelp32.h>

#include <memory>

#include "client/bridge/SpeedAgent.h"
#include "common/DebugLog.h"
#include "common/ProcessUtils.h"
#include "common/Contract.h"

namespace {

UniqueHandle Duplicate(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS))
        return {};
    return UniqueHandle(copy);
}

}  // namespace

bool DisconnectOrphanedDialer(DWORD waitMs) {
    PROCESSENTRY32W entry{};
    if (!FindProcessByName(DialerExeNameW, &entry)) return false;
    // TerminateProcess needs the first right, the waits need the second.
    UniqueHandle dialer(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!dialer) return false;
    // The dialer holds the event open, so it outlives the plug-in that made it.
    UniqueHandle disconnect(OpenEventW(EVENT_MODIFY_STATE, FALSE, DisconnectEventName));
    if (disconnect) SetEvent(disconnect.Get());
    // Without the event nothing can be asked, so the dialer is ended with no wait.
    if (disconnect && WaitForSingleObject(dialer.Get(), waitMs) == WAIT_OBJECT_0) {
        DebugLog("[SpeedAgent] the dialer %lu disconnected \n", entry.th32ProcessID);
        return true;
    }
    DebugLog("[SpeedAgent] the dialer %lu did not disconnect: ended \n", entry.th32ProcessID);
    if (disconnect) ResetEvent(disconnect.Get());  // it must not end the next dialer
    TerminateProcess(dialer.Get(), 0);
    return WaitForSingleObject(dialer.Get(), OrphanDialerExitWaitMs) == WAIT_OBJECT_0;
}

void PluginWatch::Watch(HANDLE plugin) {
    Stop();
    // The body owns a handle of its own, nothing of the agent.
    auto watched = std::make_shared<UniqueHandle>(Duplicate(plugin));
    if (!*watched) return;
    worker_.Start(nullptr, nullptr, [watched](Worker<>::Context& context) {
        // The stop event comes first because the lowest signalled index is reported, so a stop
        // wins when both are set.
        HANDLE waits[] = {context.Stop().Event(), watched->Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
        DWORD code = 0;
        GetExitCodeProcess(watched->Get(), &code);
        DebugLog("[SpeedAgent] the plug-in ended by itself (exit code 0x%08lX): disconnecting its dialer \n", code);
        // Its waits add up to at most 10000 + 5000 ms, the bound given to `worker_`.
        DisconnectOrphanedDialer();
    });
}
