/*
 * Detects an earlier instance through a named event and brings its window forward. The first
 * instance must keep the returned handle open, as the name vanishes with its last handle.
 */
#include "client/app/SingleInstance.h"

#include "client/CenterOnWorkArea.h"
#include "common/DebugLog.h"
#include "common/Contract.h"

UniqueHandle CreateInstanceEvent(bool& otherRunning) {
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, ClientInstanceEventName));
    // Read before any other call can overwrite it; CreateEventW reports an existing event here
    // although it succeeds.
    DWORD error = GetLastError();
    otherRunning = (event && error == ERROR_ALREADY_EXISTS) || (!event && error == ERROR_ACCESS_DENIED);
    if (otherRunning) event.Reset();
    return event;
}

bool HandOverToRunningWindow() {
    HWND running = FindWindowW(ClientWindowClassW, ClientWindowTitleW);
    if (!running) return false;
    // Only queues the request, so a hung window cannot block it.
    ShowWindowAsync(running, SW_SHOWNORMAL);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(running, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, HandOverTimeoutMs,
                             &result)) {
        DebugLog(L"[LoginLogic]: running window does not answer (%lu) \n", GetLastError());
        return true;  // moving a window that does not answer would wait on it
    }
    SetForegroundWindow(running);
    CenterOnWorkArea(running);
    return true;
}
