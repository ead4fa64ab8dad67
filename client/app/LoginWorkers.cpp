#include "client/NetworkHelper.h"  // winsock2 before windows.h

#include "client/app/LoginWorkers.h"

#include <memory>

#include "client/StatClient.h"
#include "client/VerIni.h"
#include "common/Contract.h"
#include "common/DebugLog.h"

// Gives an empty handle for a null input or a failed duplication, so each body has to cope with
// one.
UniqueHandle DuplicateForWorker(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, SYNCHRONIZE | EVENT_MODIFY_STATE,
                                    FALSE, DUPLICATE_SAME_ACCESS))
        return UniqueHandle();
    return UniqueHandle(copy);
}

Worker<>::Body ShowFrontBody() {
    return [](Worker<>::Context& context) {
        Sleep(1);
        context.Deliver({});
    };
}

Worker<RefreshResult>::Body RefreshPageBody(HANDLE networkProbed) {
    auto probed = std::make_shared<UniqueHandle>(DuplicateForWorker(networkProbed));
    return [probed](Worker<RefreshResult>::Context& context) {
        if (*probed) {
            HANDLE waits[] = {context.Stop().Event(), probed->Get()};
            // Stop stands first because the lowest signalled index is reported: it wins when both
            // are set. A time-out or failed wait goes on to probe.
            if (WaitForMultipleObjects(2, waits, FALSE, NetworkThreadWaitMs) == WAIT_OBJECT_0) return;
        }
        QUELLAN_UTIL::NetworkInfo info;
        auto& helper = QUELLAN_UTIL::NetworkHelper::Shared();
        bool ready = helper.GetNetworkInfo(info);
        for (int retries = 0; !ready && retries < 2; ++retries) {
            if (context.Stop().WaitFor(1000)) return;
            ready = helper.GetNetworkInfo(info);
        }
        if (ready) SaveNetworkInfo(ClientIniPath(), info);
        else DebugLog("[CLoginWnd] NetworkHelper Init Failed \n");
        context.Deliver(RefreshResult{ready});
    };
}

Worker<SpeedupResult>::Body SpeedupBody(bool pluginMode) {
    return [pluginMode](Worker<SpeedupResult>::Context& context) {
        DebugLog("[CLoginWnd] SpeedupProc Begin \n");
        SpeedupResult result;
        if (pluginMode) {
            HWND plugin = FindWindowW(nullptr, PluginMainWindowTitleW);
            // Counts from 1 because the look-up above was the first: 60 look-ups with 59 pauses,
            // about 59 s.
            for (int tries = 1; !plugin && tries < PluginWindowTries; ++tries) {
                if (context.Stop().WaitFor(1000)) return;
                plugin = FindWindowW(nullptr, PluginMainWindowTitleW);
            }
            if (plugin) result.pluginWindowFound = true;
            else DebugLog("[CLoginWnd] FindWindow ERROR : %d", static_cast<int>(GetLastError()));
        }
        // Outside plug-in mode nothing was searched, so this delivers false, just as after 60
        // misses.
        context.Deliver(result);
        DebugLog("[CLoginWnd] SpeedupProc End \n");
    };
}

Worker<>::Body RenavigateBody(DWORD waitMs) {
    return [waitMs](Worker<>::Context& context) {
        if (!context.Stop().WaitFor(waitMs)) context.Deliver({});
    };
}

Worker<>::Body MonitorExitBody(HANDLE exitEvent) {
    auto exit = std::make_shared<UniqueHandle>(DuplicateForWorker(exitEvent));
    return [exit](Worker<>::Context& context) {
        // A failed wait, as on an empty handle, also takes the delivering branch, without the 500
        // ms pause.
        if (WaitForSingleObject(exit->Get(), ExitAnswerWaitMs) == WAIT_OBJECT_0) {
            DebugLog("[CLoginWnd] MonitorExitProc Event Exit \n");
        } else {
            DebugLog("[CLoginWnd] MonitorExitProc TIMEOUT \n");
            context.Deliver({});
        }
    };
}

Worker<>::Body MacInfoTimerBody() {
    return [](Worker<>::Context& context) {
        while (!context.Stop().WaitFor(MacInfoPeriodMs)) context.Deliver({});
    };
}

Worker<>::Body StatClientBody() {
    return [](Worker<>::Context&) { StatClientProc(); };
}
