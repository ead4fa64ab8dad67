// The status text to the client: WM_COPYDATA with tag 0 and the UTF-16 text with its
// terminating zero, from the main window, sent with a bound so a hung client cannot stop us.
#pragma once

#include <windows.h>

#include <string>

inline constexpr UINT ClientSendTimeoutMs = 2000;

// False when the window is null, or the send failed or timed out.
bool SendStatusTextToClient(HWND clientWindow, HWND mainWindow, const std::wstring& text);
