// Fixed names that several programs of the system share: where it is installed, its
// settings file, and how the client's window is found.
#pragma once

inline constexpr wchar_t InstallFolderW[] = L"C:\\Program Files\\Marlo加速器\\";
inline constexpr wchar_t ClientExeNameW[] = L"Marlo加速.exe";

inline constexpr wchar_t SettingsFileNameW[] = L"ver.ini";
inline constexpr wchar_t SettingsSectionW[] = L"QuellanSpeed";
inline constexpr char SettingsSectionA[] = "QuellanSpeed";

inline constexpr wchar_t ClientWindowClassW[] = L"CWechatLoginWnd";
inline constexpr wchar_t ClientWindowTitleW[] = L"Marlo加速";
