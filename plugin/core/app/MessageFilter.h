// Lets the client's messages through to the plug-in's windows when the client runs at a
// lower integrity level than the plug-in ("highestAvailable").
#pragma once

#include <windows.h>

#include "common/Contract.h"

// In the order they are added.
inline constexpr UINT FilteredMessages[] = {PM_CURRENT_LINE, PM_SPEED_STATUS, PM_CHANGE_LINE, PM_CONNECT,
                                            PM_EXIT, WM_COPYDATA, PM_SHOW_PROCESS_BOX, PM_SPEED_INVALIDATE};

// Looks the filter operation up at run time and adds every message. Writes "添加消息白名单成功"
// or, when the library or the operation is missing, "添加消息白名单失败" and returns false.
bool OpenMessageFilter(const wchar_t* library = L"user32.dll", const char* operation = "ChangeWindowMessageFilter");
