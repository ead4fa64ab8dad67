// Fixed names of the launcher: where it installs, what it closes, what it starts.
#pragma once

#include <windows.h>

#include "common/Contract.h"

namespace Launcher {

inline constexpr wchar_t PayloadResourceType[] = L"ZIPRES";
inline constexpr WORD PayloadResourceId = 1000;

// The client handles its quit message (ClientMsg::Exit) in its exit flow; a client that never answers must
// not keep the install from happening.
inline constexpr UINT ClientQuitTimeoutMs = 30000;

// How long the close step waits for the programs it ended to have exited.
inline constexpr DWORD EndedProgramsWaitMs = 5000;

// Programs that hold files of the install folder, ended in this order.
inline constexpr const wchar_t* CloseList[] = {
    ClientExeNameW,  // the client
    PluginExeNameW,  // the plug-in
    DialerExeNameW,  // the dialer
    MarketExeNameW,  // the market program
};

}  // namespace Launcher
