// The launcher's whole run: close, install, settings, start. Every step runs whatever the
// one before did.
#pragma once

#include <windows.h>

#include <string>

// Limits DLL loading to the system folder; the launcher runs elevated from wherever it
// was downloaded, where a planted DLL may sit beside it.
void RestrictDllSearch();

// The folder of the running program with a trailing separator, computed once.
const std::wstring& LauncherFolder();

// `module` carries the payload; `arguments` go to the client unchanged.
void RunLauncher(HMODULE module, const std::wstring& arguments);
