// Looks at the desktop for the demonstration and the end-to-end tests:
//   marlo_desktop list                       the visible top-level windows
//   marlo_desktop shot OUT.png [--title T] [--class C] [--wait MS]
//                                            waits for a window and saves what the screen shows of it
//   marlo_desktop post MSG [WPARAM [LPARAM]] [--title T] [--class C] [--wait MS] [--hidden 1]
//                                            posts a message to a window
//   marlo_desktop click X Y [--title T] [--class C] [--wait MS]
//                                            a left click at X,Y of a window's client area, as the
//                                            mouse gives it (move, press, release)
//   marlo_desktop watch STOPFILE             prints processes and visible windows as they come and
//                                            go, one line each with milliseconds since the start,
//                                            until STOPFILE exists
// Exit code 0 when the window was found (and saved or posted to), 1 when not, 2 for a usage error.
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <tlhelp32.h>

#include <cstdio>
#include <map>
#include <string>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "uikit/gallery/Screenshot.h"

namespace {

struct Query {
    std::wstring title, className;
    bool hidden = false;  // hidden windows match too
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
    if (!query->hidden && !IsWindowVisible(hwnd)) return TRUE;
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

using Seen = std::map<std::wstring, std::wstring>;  // key -> description

BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
    if (!IsWindowVisible(hwnd)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t key[32];
    wsprintfW(key, L"w%p", hwnd);
    (*reinterpret_cast<Seen*>(param))[key] =
        L"pid=" + std::to_wstring(pid) + L" class=\"" + ClassOf(hwnd) + L"\" title=\"" + TextOf(hwnd) + L"\"";
    return TRUE;
}

void CollectProcesses(Seen& seen) {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        // A process still starting has no name yet: it counts once it has one.
        if (entry.szExeFile[0]) seen[L"p" + std::to_wstring(entry.th32ProcessID)] =
            L"pid=" + std::to_wstring(entry.th32ProcessID) + L" name=\"" + entry.szExeFile + L"\"";
}

int Watch(const wchar_t* stopFile) {
    ULONGLONG start = GetTickCount64();
    Seen before;
    for (bool first = true;; first = false) {
        Seen now;
        CollectProcesses(now);
        EnumWindows(Collect, reinterpret_cast<LPARAM>(&now));
        unsigned long long ms = GetTickCount64() - start;
        for (const auto& [key, text] : now)
            if (!before.count(key))
                std::printf("%llu %s %s %s\n", ms, key[0] == L'p' ? "process" : "window", first ? "present" : "started",
                            WideToUtf8(text).c_str());
        for (const auto& [key, text] : before)
            if (!now.count(key))
                std::printf("%llu %s ended %s\n", ms, key[0] == L'p' ? "process" : "window", WideToUtf8(text).c_str());
        if (first) std::printf("%llu watch ready\n", ms);
        std::fflush(stdout);
        before.swap(now);
        if (GetFileAttributesW(stopFile) != INVALID_FILE_ATTRIBUTES) return 0;
        Sleep(100);
    }
}

HWND FindTarget(Query& query, DWORD waitMs) {
    ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;) {
        EnumWindows(Match, reinterpret_cast<LPARAM>(&query));
        if (query.found || GetTickCount64() >= deadline) return query.found;
        Sleep(100);
    }
}

// Reads --title, --class and --wait from argv[first...]; false on an unknown option.
bool ReadOptions(int argc, wchar_t** argv, int first, Query& query, DWORD& waitMs) {
    for (int i = first; i + 1 < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"--title") query.title = argv[i + 1];
        else if (option == L"--class") query.className = argv[i + 1];
        else if (option == L"--wait") waitMs = wcstoul(argv[i + 1], nullptr, 10);
        else if (option == L"--hidden") query.hidden = argv[i + 1] == std::wstring(L"1");
        else return false;
    }
    return !query.title.empty() || !query.className.empty();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring verb = argc >= 2 ? argv[1] : L"";
    if (verb == L"list") {
        EnumWindows(Print, 0);
        return 0;
    }
    if (verb == L"watch" && argc == 3) return Watch(argv[2]);
    Query query;
    DWORD waitMs = 0;
    if (verb == L"post" && argc >= 3) {
        int first = 3;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        if (argc > first && argv[first][0] != L'-') wParam = wcstoul(argv[first++], nullptr, 10);
        if (argc > first && argv[first][0] != L'-') lParam = static_cast<LPARAM>(wcstoul(argv[first++], nullptr, 10));
        if (!ReadOptions(argc, argv, first, query, waitMs)) return 2;
        HWND target = FindTarget(query, waitMs);
        return target && PostMessageW(target, wcstoul(argv[2], nullptr, 10), wParam, lParam) ? 0 : 1;
    }
    if (verb == L"click" && argc >= 4) {
        if (!ReadOptions(argc, argv, 4, query, waitMs)) return 2;
        HWND target = FindTarget(query, waitMs);
        if (!target) return 1;
        const LPARAM at = MAKELPARAM(wcstol(argv[2], nullptr, 10), wcstol(argv[3], nullptr, 10));
        const bool posted = PostMessageW(target, WM_MOUSEMOVE, 0, at) && PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
                            PostMessageW(target, WM_LBUTTONUP, 0, at);
        return posted ? 0 : 1;
    }
    if (verb != L"shot" || argc < 3 || !ReadOptions(argc, argv, 3, query, waitMs)) {
        std::fprintf(stderr, "usage: marlo_desktop list | watch STOPFILE | shot OUT.png [--title T] [--class C] [--wait MS]"
                             " | post MSG [WPARAM [LPARAM]] [--title T] [--class C] [--wait MS] [--hidden 1]"
                             " | click X Y [--title T] [--class C] [--wait MS]\n");
        return 2;
    }
    if (!FindTarget(query, waitMs)) return 1;
    Sleep(300);  // let the window finish its first paint
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
    bool saved = SaveWindowScreenshot(query.found, argv[2]);
    Gdiplus::GdiplusShutdown(token);
    return saved ? 0 : 1;
}
