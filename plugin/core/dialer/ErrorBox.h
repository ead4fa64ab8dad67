// The start-failure box's text: "%s failed with error %d: %s" with the system's message.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t ErrorBoxCaption[] = L"出错了 w(ﾟДﾟ)w";

std::wstring ErrorBoxText(const std::wstring& what, DWORD error);
