// Looks at the desktop for the demonstration: lists the visible top-level windows, or waits for
// one (by title, class or both) and saves what the screen shows of it as a PNG.
//   marlo_window_shot list
//   marlo_window_shot shot OUT.png [--title T] [--class C] [--wait MS]
// Exit code 0 when the window was found (and saved), 1 when not, 2 for a usage error.
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <cstdio>
#include <string>

#include "common/TextConvert.h"
#include "uikit/gallery/Screenshot.h"

namespace {

struct Query {
    std::wstring title, className;
    HWND found = nullptr;
};

std::wstring TextOf(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetWindowTextW(hwnd, buffer, 256);
    return buffer;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, 256);
    return buffer;
}

BOOL CALLBACK Match(HWND hwnd, LPARAM param) {
    auto* query = reinterpret_cast<Query*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    if (!query->title.empty() && TextOf(hwnd) != query->title) return TRUE;
    if (!query->className.empty() && ClassOf(hwnd) != query->className) return TRUE;
    query->found = hwnd;
    return FALSE;
}

BOOL CALLBACK Print(HWND hwnd, LPARAM) {
    if (!IsWindowVisible(hwnd)) return TRUE;
    RECT r{};
    GetWindowRect(hwnd, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::printf("window pid=%lu class=\"%s\" title=\"%s\" rect=%ld,%ld %ldx%ld\n", pid,
                WideToUtf8(ClassOf(hwnd)).c_str(), WideToUtf8(TextOf(hwnd)).c_str(), r.left, r.top,
                r.right - r.left, r.bottom - r.top);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"list") {
        EnumWindows(Print, 0);
        return 0;
    }
    if (argc < 3 || std::wstring(argv[1]) != L"shot") {
        std::fprintf(stderr, "usage: marlo_window_shot list | shot OUT.png [--title T] [--class C] [--wait MS]\n");
        return 2;
    }
    Query query;
    DWORD waitMs = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"--title") query.title = argv[i + 1];
        else if (option == L"--class") query.className = argv[i + 1];
        else if (option == L"--wait") waitMs = wcstoul(argv[i + 1], nullptr, 10);
        else return 2;
    }
    if (query.title.empty() && query.className.empty()) return 2;
    ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;) {
        EnumWindows(Match, reinterpret_cast<LPARAM>(&query));
        if (query.found || GetTickCount64() >= deadline) break;
        Sleep(100);
    }
    if (!query.found) return 1;
    Sleep(300);  // let the window finish its first paint
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
    bool saved = SaveWindowScreenshot(query.found, argv[2]);
    Gdiplus::GdiplusShutdown(token);
    return saved ? 0 : 1;
}
