/*
 * Walks each registry tree by subkey index and deletes the subkeys whose description matches. The
 * tree key is opened anew for every step, and a failed open is retried at the same index.
 */
#include "plugin/netmaint/NetworkProfiles.h"

#include <shlwapi.h>

#include "common/UniqueHandle.h"
#include "plugin/log/DebugLog.h"

namespace {

constexpr int MaxRetries = 5;  // the seventh failure ends the walk
constexpr DWORD RetryWaitMs = 1000;
constexpr DWORD DescriptionBytes = 520;
constexpr DWORD SubkeyNameChars = 260;

struct Tree {
    const wchar_t* path;
    const wchar_t* logLine;
};

// A missing, non-text or over-long value counts as no match, so its subkey is kept.
bool DescriptionHolds(HKEY subkey, const wchar_t* filter) {
    wchar_t description[DescriptionBytes / sizeof(wchar_t) + 1] = {};
    DWORD size = DescriptionBytes;
    DWORD type = 0;
    if (RegQueryValueExW(subkey, L"Description", nullptr, &type, reinterpret_cast<BYTE*>(description), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    description[DescriptionBytes / sizeof(wchar_t)] = L'\0';  // a value stored without its terminator
    return StrStrIW(description, filter) != nullptr;
}

}  // namespace

int CleanupNetworkProfiles(const wchar_t* filter, const std::function<void(DWORD)>& sleep) {
    const Tree trees[] = {{NetworkProfilesKey, L"清理Profiles"}, {NetworkUnmanagedKey, L"清理Unmanaged"}};
    // The 64-bit flag makes a 32-bit process see the same keys; the deletion below passes it too.
    const REGSAM access = KEY_ALL_ACCESS | KEY_WOW64_64KEY;
    // Counts failed opens of both trees and their subkeys together and is never reset.
    int retries = 0;
    for (const Tree& tree : trees) {
        DWORD index = 0;
        for (;;) {
            UniqueRegKey key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tree.path, 0, access, key.Put()) != ERROR_SUCCESS) {
                // Failures one to six find 0 to 5 here and wait; the seventh finds 6 and gives up.
                if (retries > MaxRetries) return -1;
                sleep(RetryWaitMs);
                ++retries;
                continue;
            }
            wchar_t name[SubkeyNameChars + 1] = {};
            DWORD nameChars = SubkeyNameChars;
            if (RegEnumKeyExW(key.Get(), index, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;  // no subkey at this index: this tree is done
            UniqueRegKey subkey;
            if (RegOpenKeyExW(key.Get(), name, 0, access, subkey.Put()) != ERROR_SUCCESS) {
                if (retries > MaxRetries) return -1;
                sleep(RetryWaitMs);
                ++retries;
                continue;
            }
            const bool matches = DescriptionHolds(subkey.Get(), filter);
            // Closed before the deletion, because a deleted key lingers until its last handle is
            // closed.
            subkey.Reset();
            // Only a direct subkey of the tree opened above, by the name the tree itself gave.
            if (matches && wcschr(name, L'\\') == nullptr && name[0] != L'\0' &&
                RegDeleteKeyExW(key.Get(), name, KEY_WOW64_64KEY, 0) == ERROR_SUCCESS) {
                WriteDebugLog(L"%s", tree.logLine);
                // A deletion shifts the remaining subkeys to other indexes, so the walk restarts
                // at the first.
                index = 0;
            } else {
                // Also taken when a deletion fails, for instance on a key with subkeys of its own;
                // otherwise the walk would meet the same key forever.
                ++index;
            }
        }
    }
    return 0;
}

int CleanupNetworkProfiles(const wchar_t* filter) {
    return CleanupNetworkProfiles(filter, [](DWORD ms) { Sleep(ms); });
}
