// Stands in for the client "Marlo加速.exe" in launcher tests: records how it was started
// (command line, working folder, requested show state) and ends. The record goes to the
// file named by MARLO_STANDIN_RECORD, or beside the program as "standin-started.txt".
#include <windows.h>

#include <string>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"

namespace {

std::wstring RecordPath() {
    wchar_t path[MAX_PATH * 2] = {};
    if (GetEnvironmentVariableW(L"MARLO_STANDIN_RECORD", path, MAX_PATH * 2) > 0) return path;
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring own(path);
    return own.substr(0, own.find_last_of(L'\\') + 1) + L"standin-started.txt";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t folder[MAX_PATH * 2] = {};
    GetCurrentDirectoryW(MAX_PATH * 2, folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    const bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE;

    const std::string record = WideToUtf8(GetCommandLineW()) + "\n" + WideToUtf8(folder) + "\n" +
                               (hidden ? "hidden" : "shown") + "\n";
    // Written aside and renamed, so a reader never sees half a record.
    const std::wstring path = RecordPath();
    const std::wstring partial = path + L".part";
    {
        UniqueFile file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!file) return 1;
        DWORD written = 0;
        WriteFile(file.Get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    }
    return MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
