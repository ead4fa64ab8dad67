#include "client/app/CLoginWnd.h"

#include <shellapi.h>

#include "BuildSettings.h"
#include "client/CenterOnWorkArea.h"
#include "client/ClientFolder.h"
#include "client/app/CMessageBoxWnd.h"
#include "client/app/CTrayMenuWnd.h"
#include "client/app/ClientMessages.h"
#include "client/bridge/CopyDataText.h"
#include "client/bridge/PageHost.h"
#include "common/Contract.h"
#include "common/DebugLog.h"

namespace {

ClientControllerSetup ProgramSetup(ILoginLogic* logic, NetworkSource network) {
    ClientControllerSetup setup;
    setup.logic = logic;
    setup.network = std::move(network);
    return setup;
}

}  // namespace

// The kit's poster takes work before the window exists and drops it; the controller starts
// nothing before the window's initialisation.
CLoginWnd::CLoginWnd(ILoginLogic* logic, NetworkSource network)
    : controller_(std::make_unique<ClientController>(*this, Poster(), ProgramSetup(logic, std::move(network)))) {}

CLoginWnd::~CLoginWnd() {
    // The macinfo timer and the game watch end, then no worker's result reaches us.
    controller_->BeginTeardown();
    tray_.Remove();
    trayMenu_.reset();
    // The page and its control go while the bridge and the agent still exist.
    controller_->ReleasePage();
    if (browser_ && browser_->GetParent()) browser_->GetParent()->Remove(browser_);
    browser_ = nullptr;
    adContainer_ = nullptr;
    // The agent, the bridge and the bounded waits for the workers.
    controller_.reset();
}

const wchar_t* CLoginWnd::GetWindowClassName() const { return ClientWindowClassW; }

HWND CLoginWnd::GetTrayMenuWindow() const { return trayMenu_ ? trayMenu_->GetHWND() : nullptr; }

void CLoginWnd::Initialise() {
    if (initialised_) return;
    initialised_ = true;
    browser_ = dynamic_cast<QnUi::BrowserControl*>(FindControl(L"ie"));
    adContainer_ = FindControl(L"adcontainer");
    controller_->Start(CreatePageHost(browser_));
}

// --- the view -----------------------------------------------------------------------------------

void CLoginWnd::Render(const LoginViewState& state) {
    if (browser_ && browser_->IsVisible() != state.browserShown) browser_->SetVisible(state.browserShown);
    if (state.advertLayout && !advertApplied_) {
        advertApplied_ = true;
        ApplyAdvertLayout();
    }
    // Compared with the window itself, not with the last state: a restore also mends a
    // window that was minimised or hidden from outside.
    if (!state.windowShown) {
        if (IsWindowVisible(hwnd_)) ShowWindow(false);
    } else if (state.minimised) {
        if (!IsIconic(hwnd_)) PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (!IsWindowVisible(hwnd_) || IsIconic(hwnd_)) {
        ShowWindow(true);
    }
    if (!state.trayIconShown) {
        if (HWND menu = GetTrayMenuWindow(); menu && IsWindow(menu)) ::ShowWindow(menu, SW_HIDE);
        tray_.Remove();
    } else if (!tray_.IsShown()) {
        tray_.Create(GetModuleHandleW(nullptr), TrayIconId, hwnd_, ClientMsg::TrayCallback, ClientWindowTitleW);
    }
}

void CLoginWnd::ShowPageMessageBox(const std::wstring& text) { RunPageMessageBox(hwnd_, text); }

void CLoginWnd::BringToFront() {
    if (browser_) {
        if (HWND inPlace = browser_->GetBrowserWindow()) SetFocus(inPlace);
    }
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
}

void CLoginWnd::ShowTrayMenu() {
    // The previous menu is destroyed before the next is created, so at most one exists. If Create
    // fails, trayMenu_ stays null and GetTrayMenuWindow gives null.
    trayMenu_.reset();
    auto menu = std::make_unique<CTrayMenuWnd>(hwnd_);
    if (!menu->Create(hwnd_, TrayMenuTitle, 0x96C80000, 0x88)) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    menu->PlaceAtCursor(cursor);
    trayMenu_ = std::move(menu);
}

void CLoginWnd::Quit() { PostQuitMessage(0); }

void CLoginWnd::ApplyAdvertLayout() {
    SetWindowPos(hwnd_, nullptr, 0, 0, 610, 500, SWP_NOZORDER);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (adContainer_) {
        adContainer_->SetVisible(true);
        adContainer_->SetBkImage(L"file:" + GetClientFolderW() + L"Img\\AdBg.png");
    }
    SetForegroundWindow(hwnd_);
    ::ShowWindow(hwnd_, SW_SHOW);
    BringWindowToTop(hwnd_);
    CenterOnWorkArea(hwnd_);
}

void CLoginWnd::OpenChat() {
    HINSTANCE result = ShellExecuteW(hwnd_, L"open", L"iexplore", BuildSettings::ChatUrlW, nullptr, 0);
    if (reinterpret_cast<INT_PTR>(result) < 32) DebugLog("Open Url:%s ", BuildSettings::ChatUrl);
}

// --- clicks and messages ------------------------------------------------------------------------

void CLoginWnd::OnClick(const std::wstring& name) {
    if (name == L"closebtn") {
        controller_->CloseClicked();
    } else if (name == L"minbtn") {
        controller_->MinimiseClicked();
    } else if (name == L"adbtn") {
        HINSTANCE result = ShellExecuteW(hwnd_, L"open", BuildSettings::AdvertUrlW, nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) < 32)
            DebugLog("[CLoginWnd] OnOpenURL : %s Ret: %d \n", BuildSettings::AdvertUrl,
                     static_cast<int>(reinterpret_cast<INT_PTR>(result)));
    }
}

void CLoginWnd::Notify(const QnUi::Event& event) {
    if (event.kind == QnUi::EventKind::WindowInit) Initialise();
    else if (event.kind == QnUi::EventKind::Click && event.sender) OnClick(event.sender->GetName());
}

LRESULT CLoginWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!controller_) return UIWindowBase::HandleMessage(message, wParam, lParam);  // the teardown's last steps
    ClientController& c = *controller_;
    switch (message) {
    case WM_COPYDATA:
        c.OnPluginText(CopyDataText(reinterpret_cast<const COPYDATASTRUCT*>(lParam)));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_RESTORE) break;
        c.Restore();
        return 0;
    case ClientMsg::NotifyChangeLine:
        c.NotifyChangeLine(static_cast<int>(wParam));
        return 0;
    case ClientMsg::NotifySpeedFinish:
        c.NotifySpeedFinish();
        return 0;
    case PM_CURRENT_LINE:
        DebugLog("[CLoginWnd] IPCRecv CurrentLine: %d", static_cast<int>(wParam));
        c.OnCurrentLine(static_cast<int>(wParam));
        return 0;
    case PM_SPEED_STATUS:
        c.OnSpeedStatus(static_cast<int>(wParam));
        return 0;
    case PM_SPEED_INVALIDATE:
        c.NotifySpeedInvalidate();
        return 0;
    case ClientMsg::TrayCallback:
        if (lParam == WM_LBUTTONUP) c.Restore();
        else if (lParam == WM_RBUTTONUP) c.TrayMenuRequested();
        return 0;
    case ClientMsg::Exit:
        c.RequestExit();
        return 0;
    case ClientMsg::Renavigate:
        c.Renavigate();
        return 0;
    case ClientMsg::MacInfo:
        c.NotifyMacInfo();
        return 0;
    case ClientMsg::StopMacInfoTimer:
        c.AccelerationStarted();
        return 0;
    case ClientMsg::ShowFront:
        c.ShowFront();
        return 0;
    case ClientMsg::OpenChat:
        OpenChat();
        return 0;
    case ClientMsg::QrCodeFinish:
        c.NotifyQrCodeFinish(static_cast<int>(wParam));
        return 0;
    case ClientMsg::FinishExit:
        c.FinishExit();
        return 0;
    case ClientMsg::GameExit:
        c.ExitPubgNotify();
        return 0;
    case ClientMsg::StartShopExit:
        c.StartShopWithExitUrl();
        return 0;
    case ClientMsg::AdvertLayout:
        c.ShowAdvertLayout();
        return 0;
    case ClientMsg::StartMacInfoTimer:
        c.StartMacInfoTimer();
        return 0;
    default:
        break;
    }
    return UIWindowBase::HandleMessage(message, wParam, lParam);
}
