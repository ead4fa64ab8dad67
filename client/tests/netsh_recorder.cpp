// Stands in for system32's netsh.exe in tests: appends one line per run to the file named
// by MARLO_NETSH_RECORD: the process creation time (100 ns units), a tab, and the whole
// command line in UTF-8. The creation time gives the order in which the runs were started.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
    wchar_t recordPath[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"MARLO_NETSH_RECORD", recordPath, MAX_PATH)) return 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const unsigned long long stamp = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;

    const wchar_t* commandLine = GetCommandLineW();
    const int utf8Size = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<size_t>(utf8Size > 0 ? utf8Size - 1 : 0), '\0');
    if (utf8Size > 1) WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, line.data(), utf8Size, nullptr, nullptr);
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "%llu\t", stamp);
    line = prefix + line + "\n";

    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE file = CreateFileW(recordPath, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(file);
            return 0;
        }
        Sleep(10);  // another run holds the file
    }
    return 1;
}
