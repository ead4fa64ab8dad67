// Stand-in for the market program "Marlo集市.exe": it appends its command line (UTF-8, one
// line per start) to "market_runs.txt" beside itself and exits 0. Tests and the demo read it.
#include <windows.h>

#include <string>

#include "common/TextConvert.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 2;
    std::wstring folder(path, n);
    folder.erase(folder.rfind(L'\\') + 1);
    std::string line = WideToUtf8(GetCommandLineW()) + "\r\n";
    HANDLE file = CreateFileW((folder + L"market_runs.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
