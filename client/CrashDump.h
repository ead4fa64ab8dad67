// The client's crash dump: on an unhandled exception a minidump lands beside the program
// as "<folder><program>.<seconds since 1970>.dmp" and the process ends with exit code 0,
// with no message box.
#pragma once

#include <windows.h>

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exception);

// Switches the system's fault message boxes off and installs WriteCrashDump. Call once
// during program initialisation, before any other thread runs.
void InstallCrashDumpFilter();
