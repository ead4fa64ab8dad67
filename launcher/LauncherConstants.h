// Fixed names of the launcher: where it installs, what it closes, what it starts.
#pragma once

#include <windows.h>

namespace Launcher {

inline constexpr wchar_t InstallFolder[] = L"C:\\Program Files\\Marlo加速器\\";
inline constexpr wchar_t ClientExeName[] = L"Marlo加速.exe";
inline constexpr wchar_t SettingsFileName[] = L"ver.ini";

inline constexpr wchar_t PayloadResourceType[] = L"ZIPRES";
inline constexpr WORD PayloadResourceId = 1000;

inline constexpr wchar_t ClientWindowClass[] = L"CWechatLoginWnd";
inline constexpr wchar_t ClientWindowTitle[] = L"Marlo加速";
inline constexpr UINT ClientQuitMessage = 3029;
// The client handles the quit message in its exit flow; a client that never answers must
// not keep the install from happening.
inline constexpr UINT ClientQuitTimeoutMs = 30000;

// Programs that hold files of the install folder, ended in this order.
inline constexpr const wchar_t* CloseList[] = {
    L"Marlo加速.exe",     // the client
    L"QuellanSpeed.dat",  // the plug-in
    L"SpeedUpQn.exe",     // the dialer
    L"Marlo集市.exe",     // the market program
};

}  // namespace Launcher
