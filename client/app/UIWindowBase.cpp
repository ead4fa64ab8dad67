/*
 * Builds a window's content from its skin during creation and answers the frame messages so that
 * it has no border yet can be dragged and maximised. WM_CREATE leads to OnCreateWindow, which
 * loads the layout named by SkinFile and ends in the subclass's OnInitWindow. HandleMessage leaves
 * other messages to the kit.
 */
#include "client/app/UIWindowBase.h"

#include "client/app/SkinArchive.h"
#include "common/DebugLog.h"

#include <cwchar>

namespace {

void SwapMaxRestoreButtons(QnUi::Window& window, bool maximised) {
    QnUi::Control* root = window.GetRoot();
    if (!root) return;
    if (QnUi::Control* max = root->FindByName(L"maxbtn")) max->SetVisible(!maximised);
    if (QnUi::Control* restore = root->FindByName(L"restorebtn")) restore->SetVisible(maximised);
}

}  // namespace

LRESULT UIWindowBase::HitTest(POINT pt) const {
    RECT cap = GetCaptionRect();
    RECT client{};
    GetClientRect(hwnd_, &client);
    // The caption's left and right are margins, its top and bottom coordinates: {10, 0, 20, 32} in
    // a client 600 wide gives x 10 to 580, y 0 to 32.
    RECT band = {client.left + cap.left, cap.top, client.right - cap.right, cap.bottom};
    if (!PtInRect(&band, pt)) return HTCLIENT;
    QnUi::Control* control = FindControl(pt);
    if (!control) return HTCLIENT;
    const wchar_t* name = control->GetClass();
    // These keep their clicks; HTCAPTION would turn a press into a window drag.
    if (wcscmp(name, L"Button") == 0 || wcscmp(name, L"Option") == 0 || wcscmp(name, L"Text") == 0) return HTCLIENT;
    return HTCAPTION;
}

LRESULT UIWindowBase::OnCreateWindow() {
    LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    style = (style & ~static_cast<LONG_PTR>(0x00C00000)) | 0x06000080;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    SetWindowPos(hwnd_, TopMost() ? HWND_TOPMOST : HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_FRAMECHANGED);

    std::shared_ptr<QnUi::Resources> skin = SkinArchive();
    if (!skin) return 0;  // no archive: the window stays blank
    std::wstring error;
    if (!BuildLayout(skin, SkinFile(), &error)) {
        DebugLog(L"[UIWindowBase] %s: %s \n", SkinFile().c_str(), error.c_str());
        MessageBoxW(nullptr, L"加载资源文件失败", L"Duilib", MB_ICONERROR);
        ExitProcess(1);
    }
    // Registered before OnInitWindow, and only once a layout exists: without an archive neither
    // step runs.
    AddNotifier(this);
    OnInitWindow();
    return 0;
}

LRESULT UIWindowBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreateWindow();
        return QnUi::Window::HandleMessage(message, wParam, lParam);
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
        // Leaving the proposed rectangle unchanged makes the client area fill the whole window.
        return 0;
    case WM_NCACTIVATE:
        if (IsIconic(hwnd_)) return DefaultHandling(message, wParam, lParam);
        return wParam == 0 ? TRUE : FALSE;
    case WM_NCHITTEST: {
        // The casts keep the sign on monitors left of or above the primary: 0xFFF6 is -10, not
        // 65526.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(hwnd_, &pt);
        return HitTest(pt);
    }
    case WM_GETMINMAXINFO: {
        QnUi::Window::HandleMessage(message, wParam, lParam);  // the layout's minimum size
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        MONITORINFO monitor{sizeof(monitor)};
        HMONITOR handle = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY);
        if (GetMonitorInfoW(handle, &monitor)) {
            // Relative to the monitor's corner: a 40-pixel taskbar at the top gives y = 40.
            info->ptMaxPosition.x = monitor.rcWork.left - monitor.rcMonitor.left;
            info->ptMaxPosition.y = monitor.rcWork.top - monitor.rcMonitor.top;
            info->ptMaxSize.x = monitor.rcWork.right - monitor.rcWork.left;
            info->ptMaxSize.y = monitor.rcWork.bottom - monitor.rcWork.top;
        }
        return 0;
    }
    case WM_SYSCOMMAND: {
        if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
        bool wasZoomed = IsZoomed(hwnd_) != FALSE;
        LRESULT result = DefaultHandling(message, wParam, lParam);
        // The command may have ended the window, hence the `hwnd_` test; after a change,
        // `!wasZoomed` is the new state.
        if (hwnd_ && wasZoomed != (IsZoomed(hwnd_) != FALSE)) SwapMaxRestoreButtons(*this, !wasZoomed);
        return result;
    }
    default:
        return QnUi::Window::HandleMessage(message, wParam, lParam);
    }
}
