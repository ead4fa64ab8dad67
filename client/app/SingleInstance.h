// The single-instance rule: the named event "Global\\QUELLAN_WECHAT_LOGIN" marks a running
// client; a second start hands over to its window and ends.
#pragma once

#include <windows.h>

#include "common/Contract.h"
#include "common/UniqueHandle.h"

inline constexpr UINT HandOverTimeoutMs = 5000;

// Creates the event. `otherRunning` is set when it existed already or was refused with
// access denied; the returned handle is then closed (empty). Any other failure: no handle,
// and the caller runs as the only instance.
UniqueHandle CreateInstanceEvent(bool& otherRunning);

// Shows the running client's window, asks it to restore itself with a bounded send
// (a hung client cannot hold this process), then brings it forward and centres it.
// Returns whether a window was found.
bool HandOverToRunningWindow();
