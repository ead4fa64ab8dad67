// Saves what the screen shows in a rectangle (a window and its shadow) as a PNG file (GDI+
// encoder).
#pragma once

#include <windows.h>

#include <string>

bool SaveScreenshot(const RECT& screenArea, const std::wstring& path);
