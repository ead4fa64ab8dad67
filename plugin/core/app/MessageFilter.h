// Lets the client's messages through to the plug-in's windows when the client runs at a
// lower integrity level than the plug-in ("highestAvailable").
#pragma once

#include <windows.h>

// In the order they are added: 2024, 2025, 2027, 2028, 2124, copy data, 3912, 2026.
inline constexpr UINT FilteredMessages[] = {2024, 2025, 2027, 2028, 2124, WM_COPYDATA, 3912, 2026};

// Looks the filter operation up at run time and adds every message. Writes "添加消息白名单成功"
// or, when the library or the operation is missing, "添加消息白名单失败" and returns false.
bool OpenMessageFilter(const wchar_t* library = L"user32.dll", const char* operation = "ChangeWindowMessageFilter");
