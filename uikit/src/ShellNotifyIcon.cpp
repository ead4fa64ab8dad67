/*
 * Puts an icon in the taskbar's notification area for as long as the control is attached to a
 * window. Attributes store the icon, tip and menu name, and Modify passes icon and tip on to an
 * icon already shown. OnAttached hooks the window's messages and adds the icon; mouse messages
 * from the shell then come back through OnWindowMessage, which raises a click or opens the menu.
 * The flag added_ tells whether the shell has the icon, and Add, Modify and Remove do nothing when
 * it does not suit them.
 */
#include <QnUi/ContextMenu.h>
#include <QnUi/Controls.h>
#include <QnUi/Window.h>

#include "Attr.h"

#include <shellapi.h>

#include "common/DebugLog.h"

namespace QnUi {

namespace {

// Loads from the module of the window's resources, or from the executable without them. LR_SHARED
// is not used, so the handle has to be destroyed by whoever takes it.
HICON LoadTrayIcon(const Window* window, const std::wstring& spec) {
    auto res = window ? window->GetResources() : nullptr;
    HMODULE module = res ? res->Module() : GetModuleHandleW(nullptr);
    std::wstring name = spec;
    int size = GetSystemMetrics(SM_CXSMICON);
    size_t colon = spec.rfind(L':');
    int n = 0;
    // A positive number after the last colon is the size: "app:32" loads "app" at 32 pixels.
    // Otherwise the whole text is the name and the system's small icon size applies.
    if (colon != std::wstring::npos && ParseInt(spec.substr(colon + 1), n) && n > 0) name = spec.substr(0, colon), size = n;
    return static_cast<HICON>(LoadImageW(module, name.c_str(), IMAGE_ICON, size, size, 0));
}

}  // namespace

ShellNotifyIcon::ShellNotifyIcon() { visible_ = false; }  // nothing to draw in the window

ShellNotifyIcon::~ShellNotifyIcon() {
    // The icon goes first, while the window handle it was added with can still be asked for.
    Remove();
    if (hooked_ && window_) window_->RemoveMessageHook(this);
}

const wchar_t* ShellNotifyIcon::GetClass() const { return L"shellnotifyicon"; }
bool ShellNotifyIcon::IsClass(const wchar_t* name) const {
    return EqualsNoCase(name, L"shellnotifyicon") || Control::IsClass(name);
}

AttrResult ShellNotifyIcon::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    if (EqualsNoCase(name, L"icon") || EqualsNoCase(name, L"ico")) {
        // An empty value clears the icon; a name that cannot be loaded keeps the old one.
        HICON icon = value.empty() ? nullptr : LoadTrayIcon(window_, value);
        if (!value.empty() && !icon) return error = L"icon \"" + value + L"\" not found", AttrResult::Failed;
        icon_.Reset(icon);
        iconName_ = value;
        Modify();
        return AttrResult::Done;
    }
    if (EqualsNoCase(name, L"tip")) {
        // szTip holds 128 characters including the terminating null.
        tip_ = value.substr(0, 127);
        Modify();
        return AttrResult::Done;
    }
    if (EqualsNoCase(name, L"menu")) {
        menu_ = value;
        return AttrResult::Done;
    }
    // Taken here and not passed to the base class, so a layout cannot undo the false set in the
    // constructor.
    if (EqualsNoCase(name, L"visible")) return AttrResult::Done;  // the icon shows while it exists
    return Control::ApplyAttribute(name, value, error);
}

void ShellNotifyIcon::OnAttached() {
    Control::OnAttached();
    if (!window_ || !window_->GetHWND()) return;
    if (!hooked_) window_->AddMessageHook(this), hooked_ = true;
    // Explorer broadcasts this message when it has created the taskbar anew, for example after a
    // restart.
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    Add();
}

void ShellNotifyIcon::Add() {
    if (added_ || !window_ || !window_->GetHWND()) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_->GetHWND();
    // The shell knows an icon by window and id, so Add, Modify and Remove must use the same
    // number.
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = CallbackMessage;
    data.hIcon = icon_.Get();
    lstrcpynW(data.szTip, tip_.c_str(), ARRAYSIZE(data.szTip));
    added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (!added_) DebugLog(L"[QnUi] tray icon not added: %lu\n", GetLastError());
}

void ShellNotifyIcon::Modify() {
    if (!added_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_->GetHWND();
    data.uID = 1;
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = icon_.Get();
    lstrcpynW(data.szTip, tip_.c_str(), ARRAYSIZE(data.szTip));
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void ShellNotifyIcon::Remove() {
    if (!added_) return;
    added_ = false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_ ? window_->GetHWND() : nullptr;
    data.uID = 1;
    if (data.hWnd) Shell_NotifyIconW(NIM_DELETE, &data);
}

// Returns true just for the icon's own callback message; window destruction and the taskbar
// message are acted on but reported as not handled.
bool ShellNotifyIcon::OnWindowMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message == WM_DESTROY) {
        Remove();  // the icon belongs to the window handle that is going
        return false;
    }
    if (taskbarCreated_ && message == taskbarCreated_) {
        // The new taskbar has no icon of ours, and with the flag still set Add would return at
        // once.
        added_ = false;
        Add();
        return false;
    }
    if (message != CallbackMessage) return false;
    result = 0;
    // The low word of lParam carries the mouse message that hit the icon.
    switch (LOWORD(lParam)) {
    case WM_LBUTTONUP:
        Notify(EventKind::Click);
        break;
    case WM_RBUTTONUP:
        if (!menu_.empty() && window_ && window_->GetResources()) {
            POINT at{};
            GetCursorPos(&at);
            ShowContextMenu(*window_->GetResources(), menu_, window_->GetHWND(), at);
        }
        break;
    default:
        break;
    }
    return true;
}

}  // namespace QnUi
