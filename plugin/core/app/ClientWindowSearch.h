// Finds the client's window once at start: the first visible top-level window without
// parent or owner whose title in code page 936 (at most 99 bytes) equals the given one exactly.
#pragma once

#include <windows.h>

#include <string>

inline constexpr int ClientTitleBufferBytes = 100;

HWND FindClientWindow(const std::string& ansiTitle);
