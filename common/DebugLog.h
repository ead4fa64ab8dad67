// Diagnostic lines for the system debugger output. A line is formatted with the Windows
// printf conventions (in the wide form "%s" takes a wide text) into a buffer of 4096
// characters, of which at most 4095 are kept, and handed to OutputDebugStringA or
// OutputDebugStringW as the format is narrow or wide. There is no file and no level.
#pragma once

#include <cstdarg>

inline constexpr int DebugLogBufferSize = 4096;

void DebugLog(const char* format, ...);
void DebugLog(const wchar_t* format, ...);
void DebugLogV(const char* format, va_list args);
void DebugLogV(const wchar_t* format, va_list args);
