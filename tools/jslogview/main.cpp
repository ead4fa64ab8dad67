// jslogview: prints the lines of a plug-in "jslog" file in UTF-8.
//   jslogview [--follow] FILE
// With --follow it keeps the file open and prints new lines as the plug-in writes them,
// until it is stopped.
#include <windows.h>

#include <string>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "tools/jslogview/JslogDecoder.h"

namespace {

void Print(const std::string& utf8Line) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = Utf8ToWide(utf8Line) + L"\n";
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        const std::string line = utf8Line + "\n";
        WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

int Usage() {
    const std::string text = "usage: jslogview [--follow] FILE";
    Print(text);
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool follow = false;
    const wchar_t* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (lstrcmpW(argv[i], L"--follow") == 0) {
            follow = true;
        } else if (!path) {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (!path) return Usage();

    UniqueFile file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        Print("jslogview: cannot open " + WideToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")");
        return 1;
    }
    JslogDecoder decoder(BuildSettings::LogKey);
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr)) break;
        if (read > 0) {
            for (const std::string& line : decoder.Feed(std::string(buffer, read))) Print(line);
            continue;
        }
        if (!follow) break;
        Sleep(200);
    }
    for (const std::string& line : decoder.Finish()) Print(line);
    return 0;
}
