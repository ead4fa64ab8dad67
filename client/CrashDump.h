// The client's crash dump: on an unhandled exception a minidump lands beside the program
// as "<folder><program>.<seconds since 1970>.dmp" and the process ends with exit code 0,
// with no message box.
//
// The dump is written by a thread of its own, started with the filter's installation; it
// loads "DBGHELP.DLL" (from the program's folder, else by the normal search) right away.
// The failing thread only hands over its exception pointers and thread id and waits, so a
// thread whose stack is used up still gets its dump, and no library is loaded on a thread
// that may hold the loader lock.
#pragma once

#include <windows.h>

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exception);

// Starts the dump writer, switches the system's fault message boxes off and installs
// WriteCrashDump. Call once during program initialisation, before any other thread runs.
void InstallCrashDumpFilter();
