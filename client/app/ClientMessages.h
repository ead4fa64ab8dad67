// The login window's own messages. The numbers others post to it are in common/Contract.h;
// these two are hand-overs from the window's workers that have no number of their own. Any
// process on the desktop can post them too, so none carries a pointer.
#pragma once

#include <windows.h>

#include "common/Contract.h"

namespace ClientMsg {

inline constexpr UINT StartMacInfoTimer = WM_APP + 0x301;  // RefreshPageProc: start unless running
inline constexpr UINT PluginWindowFound = WM_APP + 0x302;  // SpeedupProc: look the window up again

}  // namespace ClientMsg
