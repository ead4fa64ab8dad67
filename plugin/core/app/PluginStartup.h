// The plug-in's start-up: one instance, the command line, the client's window, the message
// filter, the working folder, the UI kit with the program's resources and controls, the
// hidden main window and the message loop. Returns the process exit code: 1 when another
// instance runs, -1 without a message filter, otherwise the loop's result (0 after a close
// request, 1 after the tray menu's exit command).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "common/Contract.h"
#include "plugin/core/app/CMainDlg_SW.h"

struct StartupOptions {
    const wchar_t* filterLibrary = L"user32.dll";
    const char* filterOperation = "ChangeWindowMessageFilter";
    MainDlgOptions mainDlg;
};

int RunPlugin(HINSTANCE instance, const std::wstring& commandLine, StartupOptions options = {});

// Everything after the last backslash of the program path replaced by "..\turboPlug".
std::wstring WorkingFolderFor(const std::wstring& programPath);
