// The binary interface of "PaceKit.dll", shared by the bridge, the client that loads it and
// the vendor library "interface_layer.dll" it drives. Everything here crosses a module
// boundary: 32-bit, __cdecl, C linkage, exported under plain undecorated names.
#pragma once

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Report kinds handed to the caller's callback.
enum {
    KindState = 0,     // code 0: started; 10: stopped (vendor text); 21: start again ("请稍后重试")
    KindError = 1,     // code 1 to 8 with the bridge's fixed text
    KindProgress = 2,  // code: the vendor's progress value, message null
};

// The caller's report function. `message` is valid only during the call and may be null;
// `context` is the pointer given to SdkStart, handed back unchanged.
typedef void(__cdecl* PaceKitCallback)(int32_t kind, int32_t code, const wchar_t* message, void* context);

typedef bool(__cdecl* SdkLoginFunc)(const char* identification, int32_t* secondsLeft);
typedef int32_t(__cdecl* SdkSelectGameFunc)(int32_t game, int32_t region);
typedef bool(__cdecl* SdkStartFunc)(PaceKitCallback callback, void* context);
typedef void(__cdecl* SdkStopFunc)(bool wait);

// The operation table. The caller zeroes it, sets `size` (24 for the whole table) and
// passes it to PaceKitInit, which fills the pointers that fit in `size`; `reserved` is
// never read nor written by the bridge.
typedef struct PaceKitFunctions {
    uint32_t size;
    uint32_t reserved;
    SdkLoginFunc SdkLogin;
    SdkSelectGameFunc SdkSelectGame;
    SdkStartFunc SdkStart;
    SdkStopFunc SdkStop;
} PaceKitFunctions;

// The only export of "PaceKit.dll".
typedef void(__cdecl* PaceKitInitFunc)(PaceKitFunctions* functions);
#define PACEKIT_INIT_NAME "PaceKitInit"

// Hooks the bridge hands to the vendor library. `outcome` is nonzero on the normal path
// and 0 for a failure.
typedef void(__cdecl* ResultHook)(int32_t outcome, int32_t code, const wchar_t* message, void* context);
typedef void(__cdecl* ProgressHook)(int32_t value, void* context);

// Entry points of "interface_layer.dll", in the order the bridge looks them up.
typedef int32_t(__cdecl* StartBaseExistListFunc)(int32_t mode, ResultHook resultHook, void* resultContext,
                                                 ProgressHook progressHook, void* progressContext);
typedef void(__cdecl* StopFunc)(void);
typedef int32_t(__cdecl* InitInterfaceByMacFunc)(void);
typedef int32_t(__cdecl* FetchUIDAndTicketFunc)(const char* identification, int32_t* secondsLeft);
typedef void(__cdecl* InitAPIVersionFunc)(int32_t version);
typedef void(__cdecl* SetGameIdFunc)(int32_t game);
typedef void(__cdecl* SetRegionIdFunc)(int32_t region);
typedef void(__cdecl* SetChannelIdFunc)(int32_t channel);

#define PACEKIT_VENDOR_LIBRARY_NAME L"interface_layer.dll"

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(void*) == 4, "the bridge's interface is 32-bit");
static_assert(sizeof(wchar_t) == 2, "messages are UTF-16");
static_assert(sizeof(PaceKitFunctions) == 24, "the table layout is fixed");
static_assert(offsetof(PaceKitFunctions, reserved) == 4);
static_assert(offsetof(PaceKitFunctions, SdkLogin) == 8);
static_assert(offsetof(PaceKitFunctions, SdkSelectGame) == 12);
static_assert(offsetof(PaceKitFunctions, SdkStart) == 16);
static_assert(offsetof(PaceKitFunctions, SdkStop) == 20);
#endif
