#include "common/DebugLog.h"

#include <windows.h>

#include <cstdio>

// _vsnprintf and _vsnwprintf are the runtime's own formatters (MS conventions), not the
// C99 ones mingw substitutes for vsnprintf: "%s" in a wide format is a wide text.
void DebugLogV(const char* format, va_list args) {
    char line[DebugLogBufferSize];
    if (_vsnprintf(line, DebugLogBufferSize - 1, format, args) < 0) line[DebugLogBufferSize - 1] = '\0';
    line[DebugLogBufferSize - 1] = '\0';
    OutputDebugStringA(line);
}

void DebugLogV(const wchar_t* format, va_list args) {
    wchar_t line[DebugLogBufferSize];
    if (_vsnwprintf(line, DebugLogBufferSize - 1, format, args) < 0) line[DebugLogBufferSize - 1] = L'\0';
    line[DebugLogBufferSize - 1] = L'\0';
    OutputDebugStringW(line);
}

void DebugLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugLogV(format, args);
    va_end(args);
}

void DebugLog(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    DebugLogV(format, args);
    va_end(args);
}
