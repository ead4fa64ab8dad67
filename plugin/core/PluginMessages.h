// Window messages between the client and the plug-in, and inside the plug-in. Numbers are
// part of the contract with the client: never renumber them.
#pragma once

#include <windows.h>

// Client <-> plug-in.
inline constexpr UINT PM_CURRENT_LINE = 2024;      // both ways: client asks (posted), plug-in answers with currentLine (sent)
inline constexpr UINT PM_SPEED_STATUS = 2025;      // plug-in -> client: 0 or 2; to the plug-in: a query
inline constexpr UINT PM_SPEED_INVALIDATE = 2026;  // plug-in -> client: the acceleration right ended
inline constexpr UINT PM_CHANGE_LINE = 2027;       // client -> plug-in: wParam = line id
inline constexpr UINT PM_CONNECT = 2028;           // client -> plug-in: start the dialer
inline constexpr UINT PM_SESSION_REJECTED = 2029;  // plug-in -> client: the heartbeat was rejected
inline constexpr UINT PM_EXIT = 2124;              // client -> plug-in: close and end
inline constexpr UINT PM_VIP_STOP = 2125;          // client -> plug-in: no reaction

// Inside the plug-in.
inline constexpr UINT PM_CONTROL_HOVER = 3024;     // "WX" control: wParam 1 enter / 0 leave
inline constexpr UINT PM_DIALER_STATUS = 3030;     // wParam kind (1 state, 2 text, 3 ping), lParam value
inline constexpr UINT PM_LINE_CONFIRM = 3031;      // wParam 1 change to selectedLine, 0 keep
inline constexpr UINT PM_NOTICE_HOVER = 3032;      // "noticeBtn": wParam 1 enter / 0 leave
inline constexpr UINT PM_OPEN_NOTICE = 3033;       // "noticeBtn" clicked
inline constexpr UINT PM_SHOW_PROCESS_BOX = 3912;
inline constexpr UINT PM_SHOW_REMINDER = 3913;
inline constexpr UINT PM_REFRESH_PROCESS_BOX = 3914;

// PM_DIALER_STATUS kinds.
inline constexpr WPARAM DialerStatusState = 1;
inline constexpr WPARAM DialerStatusText = 2;
inline constexpr WPARAM DialerStatusPing = 3;

// The plug-in main window's title, by which the client finds it.
inline constexpr wchar_t PluginMainWindowTitleW[] = L"Quellan加速器";
