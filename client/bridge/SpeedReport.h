// The report callback given to the SDK bridge. The bridge may report from the vendor's
// threads at any time, even after the login window is gone, so its context is a record
// that lives until the process ends: the agent binds and unbinds it, never frees it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "common/Contract.h"
#include "sdkbridge/PaceKitApi.h"

struct SpeedReportContext {
    std::atomic<HWND> window{nullptr};           // where the reports go; null: nowhere
    std::atomic<SdkStartFunc> restart{nullptr};  // the bridge's SdkStart, for code 21
};

// The process's one context (never destroyed).
SpeedReportContext& ProcessSpeedReportContext();

// The PaceKitCallback: logs and posts 4024..4027 to the context's window; code 21 starts
// the session again through the context's SdkStart with the same callback and context.
void __cdecl SpeedAgentReport(int32_t kind, int32_t code, const wchar_t* message, void* context);
