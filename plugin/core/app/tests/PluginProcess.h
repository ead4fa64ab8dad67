// The plug-in program under test as a process: started as the client starts it, its
// windows found, its end awaited.
#pragma once

#include <windows.h>

#include <string>

#include "common/UniqueHandle.h"

struct Plugin {
    UniqueHandle process;
    DWORD processId = 0;
    HWND mainWindow = nullptr;
};

// Starts the program with `arguments` as its whole command line (the client passes no
// program name). `accountPage` non-zero: the program opens that account page once it is
// initialised (1: the pay page with its QR sign-in).
bool StartPlugin(const std::wstring& arguments, Plugin& plugin, int accountPage = 0);
HWND FindPluginWindow(DWORD processId);
HWND FindWindowOfClass(DWORD processId, const wchar_t* className);
// Waits for the main window (it exists once the initialisation is over, after the version check).
bool WaitForMainWindow(Plugin& plugin, DWORD timeoutMs = 30000);
// The exit code, STILL_ACTIVE when it did not end in time.
DWORD WaitForExit(Plugin& plugin, DWORD timeoutMs = 15000);
// Ends the program if it still runs.
void EndPlugin(Plugin& plugin);
// The folder of the program under test, with its trailing separator.
std::wstring PluginFolder();
