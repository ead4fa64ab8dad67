#include "plugin/core/app/ClientWindowSearch.h"

#include "common/TextConvert.h"

namespace {

struct Search {
    const std::string* title;
    HWND found;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    if (GetParent(hwnd) || GetWindow(hwnd, GW_OWNER) || !IsWindowVisible(hwnd)) return TRUE;
    // The title read wide and compared in code page 936, the command line's narrow form: the
    // system's code page may have no form for it.
    wchar_t title[ClientTitleBufferBytes] = {};
    GetWindowTextW(hwnd, title, ClientTitleBufferBytes);
    std::string narrow = WideToAnsi(title);
    if (narrow.size() > ClientTitleBufferBytes - 1) narrow.resize(ClientTitleBufferBytes - 1);
    if (*search->title != narrow) return TRUE;
    search->found = hwnd;
    return FALSE;
}

}  // namespace

HWND FindClientWindow(const std::string& ansiTitle) {
    if (ansiTitle.empty()) return nullptr;
    Search search{&ansiTitle, nullptr};
    EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
