// The login window's own messages. The numbers others post to it are in common/Contract.h;
// this one is the page refresh's last step (start the macinfo timer unless it runs or
// acceleration has started), also taken as a message; it has no number of its own. Any
// process on the desktop can post it too, so it carries nothing.
#pragma once

#include <windows.h>

#include "common/Contract.h"

namespace ClientMsg {

inline constexpr UINT StartMacInfoTimer = WM_APP + 0x301;

}  // namespace ClientMsg
