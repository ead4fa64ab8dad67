// Asks a running client to quit, then ends the programs of the close list by name and
// waits, bounded, until those it ended have exited.
#pragma once

#include <windows.h>

#include <vector>

#include "common/UniqueHandle.h"

void CloseRunningPrograms();

// Ends the first process of that name (as KillProcessByName does) and returns it, opened
// so it can be waited for; empty if none was found or it could not be ended.
UniqueHandle EndFirstProcessNamed(const wchar_t* exeName, UINT exitCode);

// Waits until every process has exited, at most `limitMs`; whether they all have.
bool WaitUntilExited(const std::vector<UniqueHandle>& processes, DWORD limitMs);
