// Finding, ending and starting processes by name, as the client, the launcher and the
// plug-in's network repair do it.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <string>

// Walks a fresh snapshot of all processes, skipping process id 0, and compares each
// executable file name with `exeName` without regard to case (ordinal, code unit by code
// unit, as the file system compares names). Fills `found` (when given)
// with the first match.
bool FindProcessByName(const wchar_t* exeName, PROCESSENTRY32W* found = nullptr);

// Ends the first process found by FindProcessByName, opened with the terminate right only.
// Returns whether the termination succeeded.
bool KillProcessByName(const wchar_t* exeName, UINT exitCode);

inline constexpr size_t RunHiddenCommandLimit = 256;

// Starts "program arguments" (one space between) hidden, with no application name and no
// handle inheritance. With `wait`, waits up to `waitMs` for the end and returns the exit
// code read (STILL_ACTIVE when it is still running); otherwise returns 0. A command line
// that does not fit in RunHiddenCommandLimit characters is refused and logged rather than
// run cut short; a start failure returns 0 as well.
DWORD RunHidden(const std::wstring& program, const std::wstring& arguments, bool wait, DWORD waitMs = 200);
