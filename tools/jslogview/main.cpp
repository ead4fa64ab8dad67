// jslogview: prints the lines of a plug-in "jslog" file in UTF-8.
//   jslogview [--follow] [--codepage N] FILE
// --codepage names the code page the log was written in: 936 unless given, the plug-in's on
// every system (older plug-ins wrote their system's ANSI code page). With --follow it keeps printing new lines as the plug-in writes them,
// until it is stopped; a file cut short is read again from its start, and when the name
// comes to stand for another file (the old one moved aside or deleted and a new one made)
// the new file is read. Either is announced by a line.
#include <windows.h>

#include <cwchar>
#include <string>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "tools/jslogview/JslogDecoder.h"

namespace {

constexpr DWORD FollowPollMs = 200;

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
    Print("usage: jslogview [--follow] [--codepage N] FILE");
    return 2;
}

UniqueFile OpenLog(const wchar_t* path) {
    // Shared every way, so the plug-in goes on writing, and may move or delete the file.
    return UniqueFile(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    if (!GetFileInformationByHandle(a, &first) || !GetFileInformationByHandle(b, &second)) return true;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool ParseCodePage(const wchar_t* text, unsigned& codePage) {
    wchar_t* end = nullptr;
    const unsigned long value = wcstoul(text, &end, 10);
    if (end == text || *end != L'\0' || value == 0 || value > 65535) return false;
    if (!IsValidCodePage(static_cast<UINT>(value))) return false;
    codePage = static_cast<unsigned>(value);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool follow = false;
    unsigned codePage = JslogDecoder::DefaultCodePage;
    const wchar_t* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (lstrcmpW(argv[i], L"--follow") == 0) {
            follow = true;
        } else if (lstrcmpW(argv[i], L"--codepage") == 0) {
            if (i + 1 >= argc || !ParseCodePage(argv[i + 1], codePage)) return Usage();
            ++i;
        } else if (!path) {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (!path) return Usage();

    UniqueFile file = OpenLog(path);
    if (!file) {
        Print("jslogview: cannot open " + WideToUtf8(path) + " (error " + std::to_string(GetLastError()) + ")");
        return 1;
    }
    const std::string shownPath = WideToUtf8(path);
    JslogDecoder decoder(BuildSettings::LogKey, codePage);
    ULONGLONG offset = 0;  // bytes of the current file read so far
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr)) break;
        if (read > 0) {
            offset += read;
            for (const std::string& line : decoder.Feed(std::string(buffer, read))) Print(line);
            continue;
        }
        if (!follow) break;
        Sleep(FollowPollMs);

        LARGE_INTEGER size{};
        if (GetFileSizeEx(file.Get(), &size) && static_cast<ULONGLONG>(size.QuadPart) < offset) {
            Print("jslogview: " + shownPath + " was truncated; reading it again from the start");
            decoder.Reset();
            const LARGE_INTEGER start{};
            SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN);
            offset = 0;
            continue;
        }
        UniqueFile named = OpenLog(path);
        if (named && !SameFile(file.Get(), named.Get())) {
            // What is left of the old file has been read; a last line without its end too.
            DWORD more = 0;
            while (ReadFile(file.Get(), buffer, sizeof(buffer), &more, nullptr) && more > 0) {
                for (const std::string& line : decoder.Feed(std::string(buffer, more))) Print(line);
            }
            for (const std::string& line : decoder.Finish()) Print(line);
            Print("jslogview: " + shownPath + " was replaced; reading the new file");
            file = std::move(named);
            offset = 0;
        }
    }
    for (const std::string& line : decoder.Finish()) Print(line);
    return 0;
}
