#include "plugin/core/app/CMainDlg_SW.h"

#include <utility>

#include "common/Contract.h"
#include "plugin/log/DebugLog.h"
#include "plugin/ui/PluginControls.h"
#include "plugin/ui/PluginResources.h"

namespace {

std::wstring ColourText(ViewColour colour) {
    wchar_t text[16];
    wsprintfW(text, L"#%08X", colour);
    return text;
}

const wchar_t* SkinName(PayInfoSkin skin) { return skin == PayInfoSkin::Green ? L"skin_tip_green" : L"skin_tip_gray"; }

// True when `part` is set and differs from what the controls show; the shown value follows.
template <typename T>
bool Changed(const std::optional<T>& part, std::optional<T>& shown) {
    if (!part || part == shown) return false;
    shown = part;
    return true;
}

}  // namespace

CMainDlg_SW::CMainDlg_SW(std::shared_ptr<QnUi::Resources> resources, AppContext& context, MainDlgOptions options)
    : resources_(std::move(resources)), context_(context) {
    auto makeAccount = [resources = resources_, make = options.makeAccount,
                        target = options.accountTarget](IAccountHost& host) {
        return make ? make(host, resources) : MakeLoginDlgAccount(host, resources, target);
    };
    controller_ = std::make_unique<PluginController>(*this, Poster(), context_, options, makeAccount);
    context_.mainDialog = this;
}

CMainDlg_SW::~CMainDlg_SW() {
    controller_.reset();  // its workers end there, each within its bound
    if (context_.mainDialog == this) context_.mainDialog = nullptr;
}

bool CMainDlg_SW::CreateMainWindow(std::wstring* error) {
    if (!Create(nullptr, L"", WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, 0)) {
        if (error) *error = L"the main window could not be created";
        return false;
    }
    std::wstring why;
    const bool built = BuildLayout(resources_, MainLayout, &why);
    // Events from the layout's own initial states (the checked line) are not the user's.
    AddNotifier(this);
    if (!built) {
        WriteDebugLog(L"主界面布局失败: %s", why.c_str());
        if (error) *error = why;
    }
    return true;  // without a layout the window exists; lookups find nothing and log it
}

QnUi::Control* CMainDlg_SW::Cached(const wchar_t* name) const {
    auto it = controlCache_.find(name);
    return it == controlCache_.end() ? nullptr : it->second;
}

void CMainDlg_SW::SetVisible(const wchar_t* name, bool visible) { SetAttr(name, L"visible", visible ? L"1" : L"0"); }

void CMainDlg_SW::SetAttr(const wchar_t* name, const wchar_t* attribute, const std::wstring& value) {
    QnUi::Control* control = Cached(name);
    if (!control) control = FindControl(name);
    if (control) control->SetAttribute(attribute, value);
}

// --- messages ---------------------------------------------------------------------------

LRESULT CMainDlg_SW::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // While the controller ends, its waits still take messages sent here: the window only.
    if (!controller_) return Window::HandleMessage(message, wParam, lParam);
    PluginController& controller = *controller_;
    switch (message) {
    case WM_INITDIALOG:
        controller.Initialise();
        return 0;
    case WM_CLOSE:
        Quit();
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) CenterWindow(hwnd_);
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && LOWORD(wParam) == TrayExitCommand) {
            controller.ReportExit();
            DestroyWindow(hwnd_);  // the message loop then ends with 1
            return 0;
        }
        break;
    case WM_COPYDATA:
        return 0;
    case WM_DESTROY:
        // The dialer's reports stop reaching the window from here on.
        controller.StopReports();
        break;
    default:
        break;
    }
    if (message >= PM_CURRENT_LINE && message <= PM_REFRESH_PROCESS_BOX && !controller.IsInitialised()) {
        // Only a synchronous send from outside reaches here before the initialisation ends.
        if (message == PM_EXIT) Quit();
        return 0;
    }
    switch (message) {
    case PM_CURRENT_LINE:
        controller.ReportCurrentLine();
        return 0;
    case PM_SPEED_STATUS:
        controller.ReportSpeedState();
        return 0;
    case PM_CHANGE_LINE:
        controller.ChangeLineFromClient(wParam);
        return 0;
    case PM_CONNECT:
        controller.Connect();
        return 0;
    case PM_EXIT:
        SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        return 0;
    case PM_DIALER_STATUS:
        controller.SetStatusDisplay(wParam, lParam);
        return 0;
    case PM_LINE_CONFIRM:
        controller.OnLineConfirm(wParam);
        return 0;
    case PM_OPEN_NOTICE:
        controller.OpenNotice();
        return 0;
    case PM_SHOW_PROCESS_BOX:
        controller.ShowProcessNotice();
        return 0;
    case PM_SHOW_REMINDER:
        controller.ShowReminder();
        return 0;
    default:
        break;
    }
    return Window::HandleMessage(message, wParam, lParam);
}

void CMainDlg_SW::Quit() {
    OutputDebugStringW(L"CMainDlg_SW OnClose");
    PostQuitMessage(0);
}

// --- events -----------------------------------------------------------------------------

void CMainDlg_SW::Notify(const QnUi::Event& event) {
    if (!event.sender || !controller_) return;
    if (event.kind == QnUi::EventKind::StateChanged) {
        const int id = event.sender->GetId();
        if (id >= 10001 && id <= 10006) OnLineRadio(event);
        return;
    }
    if (event.kind != QnUi::EventKind::Click) return;
    PluginController& controller = *controller_;
    const std::wstring& name = event.sender->GetName();
    if (name == L"btn_logout") {
        controller.Logout();
    } else if (name == L"btn_login" || name == L"btn_usercenter") {
        controller.ShowAccountPage(2);
    } else if (name == L"btn_chongzhi") {
        controller.ShowAccountPage(1);
    } else if (name == L"btn_qq") {
        controller.OpenChat();
    } else if (name == L"btn_xiufu") {
        controller.RepairNetwork();
    } else if (name == L"btn_changeNet") {
        controller.ToggleLinePanel();
    } else if (name == L"btn_connect") {
        controller.Connect();
    } else if (name == L"btn_stop") {
        controller.StopDialerOnWorker();
    }
}

// A line counts when its radio turns checked.
void CMainDlg_SW::OnLineRadio(const QnUi::Event& event) {
    const UINT oldState = static_cast<UINT>(event.wParam), newState = static_cast<UINT>(event.lParam);
    if ((oldState & QnUi::StateChecked) || !(newState & QnUi::StateChecked)) return;
    auto* radio = dynamic_cast<QnUi::Option*>(event.sender);
    if (!radio || !radio->IsChecked()) return;
    controller_->SelectLine(radio->GetId());
}

// --- the view ---------------------------------------------------------------------------

void CMainDlg_SW::TakePlace() {
    CenterWindow(hwnd_);
    SetControlsMessageTarget(hwnd_);
    for (const wchar_t* name : CachedControlNames) controlCache_[name] = FindControl(name);
}

void CMainDlg_SW::Render(const PluginViewState& state) {
    if (Changed(state.connection, shown_.connection)) {
        const ConnectionLookState& look = *state.connection;
        SetAttr(L"text_connectInfo", L"text", look.connectText);
        SetAttr(L"text_connectInfo", L"colorText", ColourText(look.connectColour));
        SetAttr(L"text_speedInfo", L"text", look.speedText);
        SetAttr(L"text_speedInfo", L"colorText", ColourText(look.speedColour));
        SetAttr(L"img_payinfo1", L"skin", SkinName(look.payInfo1));
        SetAttr(L"img_payinfo2", L"skin", SkinName(look.payInfo2));
    }
    if (Changed(state.ping, shown_.ping)) {
        SetAttr(L"text_ping", L"text", state.ping->text);
        SetAttr(L"text_ping", L"colorText", ColourText(state.ping->colour));
    }
    const std::pair<const wchar_t*, std::pair<const std::optional<bool>*, std::optional<bool>*>> visibility[] = {
        {L"text_ping", {&state.pingShown, &shown_.pingShown}},
        {L"win_connect", {&state.connectButtonShown, &shown_.connectButtonShown}},
        {L"win_stop", {&state.stopButtonShown, &shown_.stopButtonShown}},
        {L"wnd_vpn_info", {&state.vpnInfoShown, &shown_.vpnInfoShown}},
        {L"wnd_changeNet", {&state.linePanelShown, &shown_.linePanelShown}},
        {L"wnd_time_shengyu", {&state.remainingTimeShown, &shown_.remainingTimeShown}},
        {L"win_userface", {&state.userPanelShown, &shown_.userPanelShown}},
    };
    for (const auto& [name, parts] : visibility)
        if (Changed(*parts.first, *parts.second)) SetVisible(name, **parts.first);
    if (Changed(state.vpnInfoText, shown_.vpnInfoText)) SetAttr(L"text_vpnInfo", L"text", *state.vpnInfoText);
    if (Changed(state.currentLineLabel, shown_.currentLineLabel)) SetAttr(L"text_netchoose", L"text", *state.currentLineLabel);
    if (state.userReports != shown_.userReports) {
        shown_.userReports = state.userReports;
        if (auto* picture = dynamic_cast<QnUi::Picture*>(Cached(L"img_userface"))) picture->SetImage(state.pictureAddress);
        SetAttr(L"text_nickname", L"text", state.nickname);
    }
}

void CMainDlg_SW::ShowLineConfirmBox(const std::wstring& lineName) {
    msgBox_.SetLineName(lineName);
    msgBox_.SetMainWindow(hwnd_);
    msgBox_.ShowBox(resources_, GetWindow(hwnd_, GW_OWNER));
}

void CMainDlg_SW::ShowRepairResult(const std::wstring& text) {
    xiufuBox_.ShowBox(resources_, GetWindow(hwnd_, GW_OWNER));
    xiufuBox_.SetControlText(L"showtext", text);
}

void CMainDlg_SW::ShowProcessBox() {
    if (processBox_.Exists()) {
        SendMessageW(processBox_.GetHWND(), PM_REFRESH_PROCESS_BOX, 0, 0);
        return;
    }
    // The first request shows the box too: a start that is never announced is lost to the user.
    if (processBox_.Open(resources_)) SendMessageW(processBox_.GetHWND(), PM_REFRESH_PROCESS_BOX, 0, 0);
}

void CMainDlg_SW::ShowReminder() { reminderBox_.Open(resources_, GetActiveWindow()); }

// On this thread, which owns every window of the plug-in; the box's loop keeps the window answering.
void CMainDlg_SW::ShowMessageBox(const std::wstring& text, const std::wstring& caption) {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}
