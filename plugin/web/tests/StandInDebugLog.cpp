// Stand-in for the plug-in's debug log while its library is not in this tree: the same
// file, line format and scrambling, so the tests read the log the same way either way.
#include <windows.h>

#include <share.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "tests/support/TestPaths.h"

void WriteDebugLog(const wchar_t* format, ...) {
    wchar_t message[1024];
    va_list args;
    va_start(args, format);
    wvsprintfW(message, format, args);
    va_end(args);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t entry[2048];
    wsprintfW(entry, L"%04d年%02d月%02d日%02d时%02d分%02d秒 %s\r\n\n", now.wYear, now.wMonth, now.wDay, now.wHour,
              now.wMinute, now.wSecond, message);
    std::string bytes = WideToAnsi(entry);
    for (char& c : bytes)
        if (c != '\r' && c != '\n') c = static_cast<char>(c ^ BuildSettings::LogKey);
    bytes += '\n';
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    FILE* file = _wfsopen((TestExeFolder() + L"jslog").c_str(), L"a", _SH_DENYNO);
    if (!file) return;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}
