/*
 * Adds one notification icon and deletes it again, keeping `data_` in between because the shell
 * finds the icon by its window and uID.
 */
#include "client/app/TrayIcon.h"

#include <cwchar>

bool TrayIcon::Create(HMODULE module, UINT iconId, HWND owner, UINT callbackMessage, const wchar_t* tip) {
    // Must precede the refill of `data_`, which still identifies the old icon; a failed Create
    // therefore leaves none.
    Remove();
    if (!module) return false;
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(iconId));  // shared: never destroyed
    if (!icon || !IsWindow(owner)) return false;
    data_ = {};
    data_.cbSize = sizeof(data_);
    data_.hWnd = owner;
    data_.uID = 0;
    data_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data_.uCallbackMessage = callbackMessage;
    data_.hIcon = icon;
    wcsncpy(data_.szTip, tip ? tip : L"", 127);
    data_.szTip[127] = L'\0';
    added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    return added_;
}

void TrayIcon::Remove() {
    if (!added_) return;
    Shell_NotifyIconW(NIM_DELETE, &data_);
    added_ = false;
}
