// What the plug-in and the dialer "SpeedUpQn.exe" agree on beyond the names in the contract:
// its command line and the exit codes the dialer ends with.
#pragma once

#include <windows.h>

#include <string>

// The program name and the named objects both sides open.
#include "common/Contract.h"

// Arguments: the plug-in's process id, the line id, 0, 0.
inline constexpr wchar_t DialerArgumentFormat[] = L"connect %d %d %d %d";
inline constexpr size_t DialerCommandLineLimit = 500;

// Exit codes with a meaning of their own; any other code is an ordinary end.
enum DialerExitCode : DWORD {
    DialerExitNoLine = 890,
    DialerExitNoPolicy = 891,
    DialerExitBadArguments = 892,
    DialerExitHeartbeatStopped = 893,
    DialerExitKeepWatching = 1000,  // not an end: the watcher looks again later
};

// The debug-log text for an exit code, or nullptr for codes that log nothing.
const wchar_t* DialerExitLogText(DWORD exitCode);

// The whole command line: the quoted program path, a space and the arguments.
std::wstring DialerCommandLine(const std::wstring& programFolder, DWORD pluginProcessId, int line);
