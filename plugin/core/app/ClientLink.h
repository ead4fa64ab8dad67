// Messages to the client window. The plug-in sends synchronously, but with a bound and
// abort-if-hung, so a hung client cannot freeze the plug-in; a null window gets nothing.
#pragma once

#include <windows.h>

inline constexpr UINT ClientMessageTimeoutMs = 2000;

// True when the client handled the message in time.
bool SendToClientWindow(HWND clientWindow, UINT message, WPARAM wParam, LPARAM lParam);
