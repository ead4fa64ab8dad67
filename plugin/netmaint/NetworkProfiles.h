// The network-location profiles under HKLM (64-bit view) whose "Description" holds a filter
// text, in any letter case, removed from the two network-list trees.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

inline constexpr wchar_t NetworkProfilesKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkList\\Profiles";
inline constexpr wchar_t NetworkUnmanagedKey[] =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkList\\Signatures\\Unmanaged";

// Walks Profiles, then Signatures\Unmanaged. Returns 0 when both were walked, -1 when a key
// could not be opened after six retries a second apart.
int CleanupNetworkProfiles(const wchar_t* filter);

// The walk itself, with what the walk waits between retries as a parameter (tests).
// Only direct subkeys of the two fixed trees are ever deleted.
int CleanupNetworkProfiles(const wchar_t* filter, const std::function<void(DWORD)>& sleep);
