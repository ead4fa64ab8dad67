/*
 * Shows the tray icon's pop-up menu and turns a choice into a message to the owner window. The
 * menu's control types are registered before the base class creates the window's content;
 * OnInitWindow then finds the items that Notify compares the selection with. A choice or the loss
 * of focus closes the menu.
 */
#include "client/app/CTrayMenuWnd.h"

#include "client/app/ClientMessages.h"

#include <mutex>

namespace {

QnUi::Control* CreateMenu() { return new QnUi::Menu; }
QnUi::Control* CreateMenuElement() { return new QnUi::MenuItem; }

}  // namespace

CTrayMenuWnd::~CTrayMenuWnd() {
    if (hwnd_) RemoveMessageFilter(this);
}

void CTrayMenuWnd::RegisterMenuElements() {
    static std::once_flag once;
    // Registration is shared by the whole process, while a menu window is made for each right
    // click, so it runs only the first time.
    std::call_once(once, [] {
        QnUi::RegisterControl(L"Menu", CreateMenu);
        QnUi::RegisterControl(L"MenuElement", CreateMenuElement);
    });
}

LRESULT CTrayMenuWnd::OnCreateWindow() {
    RegisterMenuElements();
    AddMessageFilter(this);
    return UIWindowBase::OnCreateWindow();
}

void CTrayMenuWnd::OnInitWindow() {
    menuRoot_ = dynamic_cast<QnUi::Menu*>(FindControl(L"MenuRoot"));
    menuOpen_ = FindControl(L"menuopen");
    menuQuit_ = FindControl(L"menuquit");
}

void CTrayMenuWnd::PlaceAtCursor(POINT cursor) {
    RECT rc{};
    GetWindowRect(hwnd_, &rc);
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // The menu opens upwards from the cursor: at y 1060 a menu 60 high starts at 1000. On a screen
    // 1920 wide, a menu 120 wide at x 1900 would reach 2020, so it goes to the left, at 1780.
    int x = cursor.x, y = cursor.y - height;
    if (x + width > GetSystemMetrics(SM_CXSCREEN)) x = cursor.x - width;
    SetWindowPos(hwnd_, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::ShowWindow(hwnd_, SW_SHOW);
    // The menu needs the focus first, or clicking elsewhere would send it no WM_KILLFOCUS to close
    // on.
    SetForegroundWindow(hwnd_);
}

bool CTrayMenuWnd::PreTranslateMessage(const MSG& msg) {
    return msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE);
}

void CTrayMenuWnd::Notify(const QnUi::Event& event) {
    if (event.kind != QnUi::EventKind::ItemSelect || !menuRoot_) return;
    QnUi::Control* item = menuRoot_->GetItemAt(menuRoot_->GetCurSel());
    if (item && item == menuOpen_) {
        if (IsWindow(owner_)) {
            PostMessageW(owner_, ClientMsg::TrayMenuOpen, 0, 0);
            ::ShowWindow(owner_, SW_SHOW);
            SetForegroundWindow(owner_);
        }
    } else if (item && item == menuQuit_) {
        if (IsWindow(owner_)) {
            ::ShowWindow(owner_, SW_SHOW);
            // Posted, so the owner begins its exit only after this handler has returned.
            PostMessageW(owner_, ClientMsg::Exit, 0, 0);
        }
    }
    Close(1);
}

LRESULT CTrayMenuWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KILLFOCUS) {
        Close(1);
        return 0;
    }
    return UIWindowBase::HandleMessage(message, wParam, lParam);
}
