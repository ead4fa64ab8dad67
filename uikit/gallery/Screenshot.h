// Saves what the screen shows in a rectangle (a window and its shadow) as a PNG file (GDI+
// encoder).
#pragma once

#include <windows.h>

#include <string>

bool SaveScreenshot(const RECT& screenArea, const std::wstring& path);

// The same for what the screen shows of one window (its frame, without a shadow).
bool SaveWindowScreenshot(HWND hwnd, const std::wstring& path);
