// Network-list profile keys that a test creates in the prefix's registry (64-bit view).
#pragma once

#include <windows.h>

#include <string>

#include "common/UniqueHandle.h"
#include "plugin/netmaint/NetworkProfiles.h"

namespace ProfileKeys {

// Makes missing parent keys on the way, the tree included, so a name such as "{0009}\\inner" works
// too. A null description leaves the value out, which differs from an empty one.
inline bool Create(const wchar_t* tree, const std::wstring& name, const wchar_t* description) {
    UniqueRegKey key;
    const std::wstring path = std::wstring(tree) + L"\\" + name;
    // The 64-bit view is named in every call here; without it a 32-bit test process would be
    // redirected to other keys.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    if (!description) return true;
    return RegSetValueExW(key.Get(), L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                          static_cast<DWORD>((wcslen(description) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Any failure to open counts as absent.
inline bool Exists(const wchar_t* tree, const std::wstring& name) {
    UniqueRegKey key;
    const std::wstring path = std::wstring(tree) + L"\\" + name;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Put()) == ERROR_SUCCESS;
}

inline DWORD SubkeyCount(const wchar_t* tree) {
    UniqueRegKey key;
    DWORD count = 0;
    // A missing tree gives 0, the same as an empty one.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tree, 0, KEY_READ | KEY_WOW64_64KEY, key.Put()) != ERROR_SUCCESS) return 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return count;
}

// Removes a whole tree (the test's own keys only live there in the prefix).
inline void RemoveTree(const wchar_t* tree) {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tree, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.Put()) != ERROR_SUCCESS) return;
    // With a null subkey this empties the key but leaves the key itself, which the last call
    // removes once the handle is closed.
    RegDeleteTreeW(key.Get(), nullptr);
    key.Reset();
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, tree, KEY_WOW64_64KEY, 0);
}

}  // namespace ProfileKeys
