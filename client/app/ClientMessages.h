// The login window's own messages. The client's workers deliver their results to the window's
// handlers directly; these numbers stay for every other sender (the launcher's 3029, the tray
// icon's 3027, the bridge's 3036 and 3038, any process on the desktop), so none carries a
// pointer.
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

// The page refresh's last step (start the macinfo timer unless it runs or acceleration has
// started), also taken as a message; it has no number of its own.
inline constexpr UINT StartMacInfoTimer = WM_APP + 0x301;

}  // namespace ClientMsg
