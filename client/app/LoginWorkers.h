// The login window's workers. Each gets only what it owns (the window's handle, duplicated
// event handles) and reports by posting to the window, so a worker that outlives the window
// object touches nothing of it.
#pragma once

#include <windows.h>

#include "common/UniqueHandle.h"

// The first wait before a re-navigation of the page, doubled after each failure up to the
// last one, and back to the first after the page has loaded.
inline constexpr DWORD RenavigateFirstWaitMs = 2000;
inline constexpr DWORD RenavigateLongestWaitMs = 60000;
inline constexpr DWORD ExitAnswerWaitMs = 500;
inline constexpr int PluginWindowTries = 60;
// RefreshPageProc waits this long at most for the start-up probe (which ends by itself
// within about 20 s: three tries of at most 5 s ARP each and two pauses).
inline constexpr DWORD NetworkThreadWaitMs = 60000;

// Copies a handle for a worker that keeps it for its own life.
UniqueHandle DuplicateForWorker(HANDLE handle);

// Sleeps 1 ms, then posts 3033.
UniqueHandle StartShowFrontProc(HWND window);
// Waits for the start-up probe, probes again (two retries), posts 3031 and saves the record
// when it succeeded, then asks the window to start the macinfo timer.
UniqueHandle StartRefreshPageProc(HWND window, HANDLE networkThread);
// Plug-in mode: waits (up to 60 tries a second apart, or until `stop`) for the plug-in's
// window and tells the window when it is there. Then, in both modes, posts 3032.
UniqueHandle StartSpeedupProc(HWND window, bool pluginMode, HANDLE stop);
// Waits `waitMs` (or until `stop`), then posts 3030.
UniqueHandle StartRenavigateProc(HWND window, DWORD waitMs, HANDLE stop);
// Waits up to 500 ms for the exit event; on time-out posts 3036 itself.
UniqueHandle StartMonitorExitProc(HWND window, HANDLE exitEvent);
