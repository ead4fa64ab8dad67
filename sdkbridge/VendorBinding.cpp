#include "sdkbridge/VendorBinding.h"

#include "common/DebugLog.h"
#include "common/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace {

VendorEntries entries;
// Published only once every entry point is in `entries`.
std::atomic<const VendorEntries*> bound{nullptr};

template <typename Func>
bool Lookup(HMODULE library, const char* name, Func& target) {
    FARPROC address = GetProcAddress(library, name);
    if (!address) {
        DebugLog("[PaceKit] entry point %s missing in the vendor library", name);
        return false;
    }
    target = reinterpret_cast<Func>(reinterpret_cast<void*>(address));
    return true;
}

// The vendor library beside this one. The usual search looks in the program's folder, which
// is the bridge's own for the client but not for every host that loads the bridge by path.
HMODULE LoadBesideBridge() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&BoundVendor), &self))
        return nullptr;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring beside(path, length);
    beside = beside.substr(0, beside.find_last_of(L"\\/") + 1) + PACEKIT_VENDOR_LIBRARY_NAME;
    return LoadLibraryW(beside.c_str());
}

}  // namespace

const VendorEntries* BoundVendor() { return bound.load(std::memory_order_acquire); }

const VendorEntries* BindVendor() {
    if (const VendorEntries* done = BoundVendor()) return done;

    UniqueModule library(LoadLibraryW(PACEKIT_VENDOR_LIBRARY_NAME));
    if (!library) library.Reset(LoadBesideBridge());
    if (!library) {
        DebugLog("[PaceKit] cannot load interface_layer.dll, error %lu", GetLastError());
        return nullptr;
    }
    VendorEntries found = {};
    HMODULE h = library.Get();
    if (!Lookup(h, "StartBaseExistList", found.StartBaseExistList) || !Lookup(h, "Stop", found.Stop) ||
        !Lookup(h, "InitInterfaceByMac", found.InitInterfaceByMac) ||
        !Lookup(h, "FetchUIDAndTicket", found.FetchUIDAndTicket) ||
        !Lookup(h, "InitAPIVersion", found.InitAPIVersion) || !Lookup(h, "SetGameId", found.SetGameId) ||
        !Lookup(h, "SetRegionId", found.SetRegionId) || !Lookup(h, "SetChannelId", found.SetChannelId)) {
        return nullptr;
    }
    entries = found;
    // Bound for good: the vendor's threads call back into us until the process ends.
    library.Release();
    bound.store(&entries, std::memory_order_release);
    return &entries;
}
