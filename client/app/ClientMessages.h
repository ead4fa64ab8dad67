// The login window's own messages. The client's workers post them to the window; any
// process on the desktop can post them too, so none carries a pointer.
#pragma once

#include <windows.h>

namespace ClientMsg {

inline constexpr UINT NotifyChangeLine = 1000;   // wParam: line index
inline constexpr UINT NotifySpeedFinish = 1001;
inline constexpr UINT TrayCallback = 3027;       // lParam: the mouse message
inline constexpr UINT TrayMenuOpen = 3028;       // no handling of its own
inline constexpr UINT Exit = 3029;               // tray menu "退出", the launcher
inline constexpr UINT Renavigate = 3030;
inline constexpr UINT MacInfo = 3031;
inline constexpr UINT StopMacInfoTimer = 3032;
inline constexpr UINT ShowFront = 3033;
inline constexpr UINT OpenChat = 3034;
inline constexpr UINT QrCodeFinish = 3035;       // wParam: the value for the page
inline constexpr UINT FinishExit = 3036;
inline constexpr UINT GameExit = 3037;
inline constexpr UINT StartShopExit = 3038;
inline constexpr UINT AdvertLayout = 3039;

// Hand-overs from the window's workers that have no number of their own.
inline constexpr UINT StartMacInfoTimer = WM_APP + 0x301;  // RefreshPageProc: start unless running
inline constexpr UINT PluginWindowFound = WM_APP + 0x302;  // SpeedupProc: look the window up again

}  // namespace ClientMsg
