/*
 * Runs the launcher's steps in a fixed order, and holds the helpers that narrow the DLL search and
 * find the program's own folder.
 */
#include "launcher/LauncherRun.h"

#include <vector>

#include "launcher/ClientStart.h"
#include "launcher/CloseRunning.h"
#include "launcher/InstalledSettings.h"
#include "launcher/LauncherConstants.h"
#include "launcher/PayloadInstall.h"

void RestrictDllSearch() {
    // Looked up at run time: Windows 7 has it only with its loader update.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");  // without the above, at least not the current folder
}

const std::wstring& LauncherFolder() {
    static const std::wstring folder = [] {
        std::vector<wchar_t> path(MAX_PATH);
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0) return std::wstring();
            // A length equal to the buffer size means the path was cut short, so the buffer
            // doubles, from 260 to 520 and on, and the call is repeated.
            if (length < path.size()) {
                std::wstring full(path.data(), length);
                // Without a separator npos + 1 wraps to 0, which gives an empty folder.
                return full.substr(0, full.find_last_of(L"\\/") + 1);
            }
            path.resize(path.size() * 2);
        }
    }();
    return folder;
}

void RunLauncher(HMODULE module, const std::wstring& arguments) {
    // Comes first because running programs keep their files locked against extraction. The
    // settings follow the install, as unpacking could overwrite them.
    CloseRunningPrograms();
    InstallPayload(module, LauncherFolder(), InstallFolderW);
    WriteInstalledSettings(InstallFolderW);
    StartClient(InstallFolderW, arguments);
}
