// Waiting for a thread or process from a thread that owns windows: messages other threads
// send to this thread's windows are handled meanwhile, so a worker that sends to us while
// we wait for it can finish instead of both waiting for ever.
#pragma once

#include <windows.h>

// True when `handle` was signalled within `timeoutMs`.
inline bool WaitHandlingSentMessages(HANDLE handle, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG spent = GetTickCount64() - start;
        if (spent >= timeoutMs) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        const DWORD wait = MsgWaitForMultipleObjects(1, &handle, FALSE, static_cast<DWORD>(timeoutMs - spent), QS_SENDMESSAGE);
        if (wait == WAIT_OBJECT_0) return true;
        if (wait != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // handles the sent messages
    }
}
