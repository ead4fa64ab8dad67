// Fixed names of the launcher: where it installs, what it closes, what it starts.
#pragma once

#include <windows.h>

#include "common/SystemNames.h"

namespace Launcher {


inline constexpr wchar_t PayloadResourceType[] = L"ZIPRES";
inline constexpr WORD PayloadResourceId = 1000;

inline constexpr UINT ClientQuitMessage = 3029;
// The client handles the quit message in its exit flow; a client that never answers must
// not keep the install from happening.
inline constexpr UINT ClientQuitTimeoutMs = 30000;

// How long the close step waits for the programs it ended to have exited.
inline constexpr DWORD EndedProgramsWaitMs = 5000;

// Programs that hold files of the install folder, ended in this order.
inline constexpr const wchar_t* CloseList[] = {
    ClientExeNameW,       // the client
    L"QuellanSpeed.dat",  // the plug-in
    L"SpeedUpQn.exe",     // the dialer
    L"Marlo集市.exe",     // the market program
};

}  // namespace Launcher
