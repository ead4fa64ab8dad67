// Runs a system program hidden, as the network repair does with netsh.
#pragma once

#include <windows.h>

#include <string>

// Waits of RunCommand: long enough for a slow netsh, short enough not to hang the program.
inline constexpr DWORD RunCommandWaitMs = 60000;

// Runs "\"program\" arguments" hidden (no application name, no handle inheritance, the
// caller's environment and folder). With `wait`, waits up to RunCommandWaitMs and returns
// the exit code (STILL_ACTIVE when it is still running, logged); otherwise, or when the
// start failed, 0.
DWORD RunCommand(const std::wstring& program, const std::wstring& arguments, bool wait);

// The full path of a program in the system folder, e.g. SystemProgramPath(L"netsh.exe").
std::wstring SystemProgramPath(const wchar_t* fileName);
