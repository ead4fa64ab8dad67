// The client controller's workers. Each body gets only values (duplicated handles, a flag)
// and hands its result to the controller's handler through the worker's delivery, so none of
// them touches the controller or the window, and none outlives its Worker's bound.
#pragma once

#include <windows.h>

#include <functional>

#include "common/UniqueHandle.h"
#include "common/Worker.h"

// The first wait before a re-navigation of the page, doubled after each failure up to the
// last one, and back to the first after the page has loaded.
inline constexpr DWORD RenavigateFirstWaitMs = 2000;
inline constexpr DWORD RenavigateLongestWaitMs = 60000;
inline constexpr DWORD ExitAnswerWaitMs = 500;
inline constexpr int PluginWindowTries = 60;
inline constexpr DWORD MacInfoPeriodMs = 5000;
// RefreshPageProc waits this long at most for the start-up probe (which ends by itself
// within about 20 s: three tries of at most 5 s ARP each and two pauses).
inline constexpr DWORD NetworkThreadWaitMs = 60000;

// Copies a handle for a worker that keeps it for its own life.
UniqueHandle DuplicateForWorker(HANDLE handle);

// What the page refresh found: whether the probe succeeded (then 3031 is due).
struct RefreshResult {
    bool ready = false;
};
// What the speed-up worker found: whether the plug-in's window is there now.
struct SpeedupResult {
    bool pluginWindowFound = false;
};

// Sleeps 1 ms, then delivers (the 3033 handling).
Worker<>::Body ShowFrontBody();
// Waits for the start-up probe, probes again (two retries), saves the record when it
// succeeded, then delivers whether it did.
Worker<RefreshResult>::Body RefreshPageBody(HANDLE networkProbed);
// Plug-in mode: waits (up to 60 tries a second apart, or until stopped) for the plug-in's
// window. Then, in both modes, delivers what it found.
Worker<SpeedupResult>::Body SpeedupBody(bool pluginMode);
// Waits `waitMs` (or until stopped), then delivers (the 3030 handling).
Worker<>::Body RenavigateBody(DWORD waitMs);
// Waits up to 500 ms for the exit event; on time-out delivers (the 3036 handling).
Worker<>::Body MonitorExitBody(HANDLE exitEvent);
// Delivers every 5000 ms until stopped (the 3031 handling).
Worker<>::Body MacInfoTimerBody();
// The statistics report, delivering nothing.
Worker<>::Body StatClientBody();

// The bodies the controller starts, by what they get; the program uses these defaults, a
// test puts in bodies whose timing it controls.
struct ClientWorkerBodies {
    std::function<Worker<>::Body()> stat = StatClientBody;
    std::function<Worker<>::Body()> showFront = ShowFrontBody;
    std::function<Worker<RefreshResult>::Body(HANDLE networkProbed)> refreshPage = RefreshPageBody;
    std::function<Worker<SpeedupResult>::Body(bool pluginMode)> speedup = SpeedupBody;
    std::function<Worker<>::Body(DWORD waitMs)> renavigate = RenavigateBody;
    std::function<Worker<>::Body(HANDLE exitEvent)> monitorExit = MonitorExitBody;
    std::function<Worker<>::Body()> macInfoTimer = MacInfoTimerBody;
};
