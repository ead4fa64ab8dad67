#include "plugin/core/app/ClientWindowSearch.h"

namespace {

struct Search {
    const std::string* title;
    HWND found;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    if (GetParent(hwnd) || GetWindow(hwnd, GW_OWNER) || !IsWindowVisible(hwnd)) return TRUE;
    char title[ClientTitleBufferBytes] = {};
    GetWindowTextA(hwnd, title, sizeof(title));
    if (*search->title != title) return TRUE;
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
