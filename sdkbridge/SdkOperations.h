// The four operations of the table PaceKitInit hands out, and the hooks given to the
// vendor library. State is process-wide: one vendor library, one caller.
#pragma once

#include "sdkbridge/PaceKitApi.h"

extern "C" {
bool __cdecl SdkLogin(const char* identification, int32_t* secondsLeft);
int32_t __cdecl SdkSelectGame(int32_t game, int32_t region);
bool __cdecl SdkStart(PaceKitCallback callback, void* context);
// Only the low byte of the wait flag counts, whatever the caller left above it.
void __cdecl SdkStopWord(uint8_t wait);
}

// A stop told to wait gives up after this long if the vendor never reports the end, so a
// stuck vendor cannot freeze the caller for good. The session then still counts as running.
#ifndef PACEKIT_STOP_WAIT_LIMIT_MS
#define PACEKIT_STOP_WAIT_LIMIT_MS 60000
#endif
inline constexpr unsigned StopWaitLimitMs = PACEKIT_STOP_WAIT_LIMIT_MS;
inline constexpr unsigned StopPollMs = 500;
