// The library's only export and its entry point.
#include "sdkbridge/PaceKitApi.h"
#include "sdkbridge/SdkOperations.h"

#include <windows.h>

#include <cstring>

namespace {

// The bridge's own table; callers receive copies of its operation part.
const PaceKitFunctions OwnTable = {
    sizeof(PaceKitFunctions),
    0,
    SdkLogin,
    SdkSelectGame,
    SdkStart,
    // Same stack slot as bool under __cdecl; the operation reads only the low byte.
    reinterpret_cast<SdkStopFunc>(reinterpret_cast<void*>(SdkStopWord)),
};

constexpr size_t OperationsOffset = offsetof(PaceKitFunctions, SdkLogin);
constexpr size_t OperationsSize = sizeof(PaceKitFunctions) - OperationsOffset;

}  // namespace

extern "C" void __cdecl PaceKitInit(PaceKitFunctions* functions) {
    if (!functions || functions->size <= OperationsOffset) return;
    size_t bytes = functions->size - OperationsOffset;
    if (bytes > OperationsSize) bytes = OperationsSize;
    std::memcpy(reinterpret_cast<char*>(functions) + OperationsOffset,
                reinterpret_cast<const char*>(&OwnTable) + OperationsOffset, bytes);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
