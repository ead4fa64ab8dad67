// Saves what the screen shows of a window as a PNG file (GDI+ encoder).
#pragma once

#include <windows.h>

#include <string>

bool SaveWindowScreenshot(HWND hwnd, const std::wstring& path);
