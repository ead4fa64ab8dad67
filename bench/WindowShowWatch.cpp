// Tells when a top-level window of one of the given classes is first shown: one line
// "shown CLASS" on standard output, read by the driver beside the programs' debugger output.
// Wine tells other processes of a window's creation (EVENT_OBJECT_CREATE) but not of its
// showing, so from a wanted window's creation until it is visible this looks at that one
// window every PollMs; otherwise it blocks in its message loop.
//
//   window_show_watch CLASS...
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD PollMs = 5;
std::vector<std::wstring> classes;
std::set<HWND> pending;  // created, not yet visible
std::set<HWND> told;

void CALLBACK OnCreate(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG, DWORD, DWORD) {
    if (object != OBJID_WINDOW || !hwnd || told.count(hwnd)) return;
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    for (const std::wstring& c : classes)
        if (c == name) pending.insert(hwnd);
}

void TellShown() {
    for (auto it = pending.begin(); it != pending.end();) {
        if (!IsWindow(*it)) {
            it = pending.erase(it);
            continue;
        }
        if (!IsWindowVisible(*it)) {
            ++it;
            continue;
        }
        wchar_t name[256] = {};
        GetClassNameW(*it, name, 256);
        std::printf("shown %ls\n", name);
        std::fflush(stdout);
        told.insert(*it);
        it = pending.erase(it);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) classes.emplace_back(argv[i]);
    if (classes.empty()) return 2;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnCreate, 0, 0,
                                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!hook) return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, pending.empty() ? INFINITE : PollMs, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                UnhookWinEvent(hook);
                return 0;
            }
            DispatchMessageW(&msg);
        }
        TellShown();
    }
}
