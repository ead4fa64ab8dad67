#include "plugin/core/app/CMainDlg_SW.h"

#include <shellapi.h>

#include <cwctype>
#include <iterator>
#include <utility>

#include "common/TextConvert.h"
#include "common/Contract.h"
#include "common/IniFile.h"
#include "plugin/core/app/ClientLink.h"
#include "plugin/core/app/LineTable.h"
#include "plugin/core/udp/ClientCopyData.h"
#include "plugin/netmaint/RemoteAccess.h"
#include "plugin/log/DebugLog.h"
#include "plugin/ui/PluginControls.h"
#include "plugin/ui/PluginResources.h"
#include "plugin/log/ProgramFolder.h"
#include "plugin/web/RequestIdentity.h"

namespace {

constexpr wchar_t White[] = L"#FFFFFFFF";
constexpr wchar_t Green[] = L"#FF00CC00";

std::wstring ColourText(QnUi::Argb colour) {
    wchar_t text[16];
    wsprintfW(text, L"#%08X", colour);
    return text;
}

bool IsWebAddress(const std::wstring& address) {
    std::wstring lower;
    for (wchar_t c : address) lower += static_cast<wchar_t>(std::towlower(c));
    return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

}  // namespace

QnUi::Argb PingColour(int milliseconds) {
    if (milliseconds < 61) return 0xFF0ECC00;
    if (milliseconds < 120) return 0xFFE6D11A;
    return 0xFFFC0000;
}

void WriteDialerConfig(const std::wstring& path, const std::vector<AdapterAddress>& adapters) {
    for (const AdapterAddress& adapter : adapters) {
        WriteIniStringNarrow(path, L"APP_CFG", L"GW", adapter.gatewayMac);
        WriteIniStringNarrow(path, L"APP_CFG", L"IP", adapter.ip);
        WriteIniStringNarrow(path, L"APP_CFG", L"MAC", adapter.mac);
    }
}

CMainDlg_SW::CMainDlg_SW(std::shared_ptr<QnUi::Resources> resources, AppContext& context, MainDlgOptions options)
    : resources_(std::move(resources)),
      context_(context),
      options_(std::move(options)),
      dialer_(*this, options_.remoteAccess ? *options_.remoteAccess : SystemRemoteAccessInstance(), Poster()),
      statusChannel_(*this, Poster()) {
    account_ = options_.makeAccount ? options_.makeAccount(*this, resources_)
                                    : MakeLoginDlgAccount(*this, resources_, options_.accountTarget);
    context_.mainDialog = this;
}

CMainDlg_SW::~CMainDlg_SW() {
    statusChannel_.Stop();
    processStartWatcher_.Stop();
    // The dialer's workers end with dialer_, each within its bound.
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

void CMainDlg_SW::RunOnUi(std::function<void()> work) { RunOnWindowThread(work); }

// --- initialisation ---------------------------------------------------------------------

void CMainDlg_SW::OnInitDialog() {
    SetUpFolders();
    ReadAdapters();
    // Only the client's exit command cuts the wait for the version check short.
    if (!WaitForVersionCheck()) {
        WriteDebugLog(L"版本检测未完成, 收到退出命令");
        PostMessageW(hwnd_, PM_EXIT, 0, 0);  // handled by the message loop, which starts now
        return;
    }
    BeginInitialisation();
    for (const wchar_t* name : CachedControlNames) controlCache_[name] = FindControl(name);
    SetCurrentLineLabel();
    if (!account_->WindowExists()) account_->CreateAccountWindow(GetActiveWindow());
    LogFolders();
    // A status port that is taken is logged there and not fatal.
    statusChannel_.Start(options_.udpPort);
    WriteDebugLog(L"启动服务器时间心跳...");
    account_->StartHeartbeat();
    processStartWatcher_.Start(Poster(), [this] { ShowProcessBox(); });
    initialised_ = true;

    if (options_.accountPageAtStart) account_->ShowPage(options_.accountPageAtStart);
}

void CMainDlg_SW::SetUpFolders() {
    context_.programFolder = options_.programFolder.empty() ? GetProgramFolder() : options_.programFolder;
    configPath_ = context_.programFolder + L"\\config.ini";
}

// The identity of every request and the dialer's configuration: the last adapter's values.
void CMainDlg_SW::ReadAdapters() {
    std::vector<AdapterAddress> list;
    ListAdapterAddresses(list, options_.ipHelper ? *options_.ipHelper : SystemIpHelper());
    RequestIdentity& identity = TheRequestIdentity();
    for (const AdapterAddress& adapter : list) {
        adapters_.push_back(adapter);
        identity.gatewayMac = adapter.gatewayMac;
        identity.ip = adapter.ip;
        identity.mac = adapter.mac;
    }
    WriteDialerConfig(configPath_, list);
}

// The window takes its place and its record; the lines start at the first one.
void CMainDlg_SW::BeginInitialisation() {
    WriteDebugLog(L"软件版加速器开始初始化...");
    CenterWindow(hwnd_);
    context_.mainWindow = hwnd_;
    context_.currentLine = FirstLineId;
    context_.selectedLine = FirstLineId;
    SetControlsMessageTarget(hwnd_);
}

void CMainDlg_SW::LogFolders() {
    WriteDebugLog(L"%s", context_.programFolder.c_str());
    WriteDebugLog(L"%s", configPath_.c_str());
}

namespace {

// The check's own copy of what it uses, and its end; shared with its worker.
struct VersionCheckRun {
    VersionCheckTarget target;
    RequestIdentity identity;
    std::string noticeLink;
    int result = -1;
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

}  // namespace

bool CMainDlg_SW::WaitForVersionCheck() {
    // The check retries until the web API answers. It runs on a worker while this thread
    // takes only the client's exit command from its queue; every other message waits for
    // the end of the initialisation, as it would behind a blocking check.
    auto state = std::make_shared<VersionCheckRun>();
    state->target = options_.versionTarget;
    state->identity = TheRequestIdentity();
    const bool started = versionCheck_.Start(Poster(), nullptr, [state](Worker<>::Context& context) {
        state->result = RunVersionCheck(state->target, state->identity, state->noticeLink, context.Stop().Event());
        SetEvent(state->done.Get());
    });
    if (!started) {
        state->result = RunVersionCheck(state->target, state->identity, state->noticeLink);
    } else {
        for (;;) {
            HANDLE handle = state->done.Get();
            DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_POSTMESSAGE);
            if (woke == WAIT_OBJECT_0) break;
            MSG msg;
            if (PeekMessageW(&msg, hwnd_, PM_EXIT, PM_EXIT, PM_REMOVE)) {
                versionCheck_.RequestStop();
                return false;
            }
        }
    }
    noticeLink_ = AnsiToWide(state->noticeLink);
    return true;
}

// --- messages ---------------------------------------------------------------------------

LRESULT CMainDlg_SW::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) CenterWindow(hwnd_);
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && LOWORD(wParam) == TrayExitCommand) {
            RunExitReport(options_.versionTarget, TheRequestIdentity());
            DestroyWindow(hwnd_);  // the message loop then ends with 1
            return 0;
        }
        break;
    case WM_COPYDATA:
        return 0;
    case WM_DESTROY:
        // The dialer's reports stop reaching the window from here on.
        statusChannel_.Stop();
        processStartWatcher_.Stop();
        break;
    default:
        break;
    }
    if (message >= PM_CURRENT_LINE && message <= PM_REFRESH_PROCESS_BOX && !initialised_) {
        // Only a synchronous send from outside reaches here before the initialisation ends.
        if (message == PM_EXIT) OnClose();
        return 0;
    }
    switch (message) {
    case PM_CURRENT_LINE:
        SendToClient(PM_CURRENT_LINE, static_cast<WPARAM>(context_.currentLine.load()), 0);
        return 0;
    case PM_SPEED_STATUS:
        SendToClient(PM_SPEED_STATUS, static_cast<WPARAM>(dialer_.speedState()), 0);
        return 0;
    case PM_CHANGE_LINE:
        OnChangeLineFromClient(wParam);
        return 0;
    case PM_CONNECT:
        dialer_.StartDialer();
        return 0;
    case PM_EXIT:
        SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        return 0;
    case PM_DIALER_STATUS:
        SetStatusDisplay(wParam, lParam);
        return 0;
    case PM_LINE_CONFIRM:
        OnLineConfirm(wParam);
        return 0;
    case PM_OPEN_NOTICE:
        OpenNotice();
        return 0;
    case PM_SHOW_PROCESS_BOX:
        ShowProcessBox();
        return 0;
    case PM_SHOW_REMINDER:
        ShowReminder();
        return 0;
    default:
        break;
    }
    return Window::HandleMessage(message, wParam, lParam);
}

void CMainDlg_SW::OnClose() {
    OutputDebugStringW(L"CMainDlg_SW OnClose");
    PostQuitMessage(0);
}

// --- status display ---------------------------------------------------------------------

namespace {

// What connection states 0 to 2 do to the hidden window, the client and the log. Visibility:
// 1 shown, 0 hidden, -1 left as it is.
struct ConnectionLook {
    bool toldToClient;       // the speed state is kept and reported to the client
    const wchar_t* logLine;  // after "连接状态更新： "; null: none
    const wchar_t* connectText;
    const wchar_t* connectColour;
    const wchar_t* speedText;
    const wchar_t* speedColour;
    const wchar_t* payInfo1Skin;
    const wchar_t* payInfo2Skin;
    int ping, connectButton, stopButton, vpnInfo;
};

constexpr ConnectionLook ConnectionLooks[] = {
    {true, L"连接状态： 未连接 | 加速状态： 未加速", L"未连接", White, L"未加速", White, L"skin_tip_gray", L"skin_tip_gray", 0, 1, 0, 0},
    {false, nullptr, L"已连接", Green, L"未加速", White, L"skin_tip_green", L"skin_tip_gray", -1, -1, -1, -1},
    {true, L"连接状态： 已连接 | 加速状态： 已加速", L"已连接", Green, L"已加速", Green, L"skin_tip_green", L"skin_tip_green", -1, 0, 1, 0},
};

const ConnectionLook* LookOfState(LPARAM state) {
    return state >= 0 && state < static_cast<LPARAM>(std::size(ConnectionLooks)) ? &ConnectionLooks[state] : nullptr;
}

}  // namespace

void CMainDlg_SW::SetStatusDisplay(WPARAM kind, LPARAM value) {
    if (kind == DialerStatusState) {
        // For the states the client hears of, its report goes first: it is the one step of
        // the change that another process waits for. The hidden window's look and the log
        // lines follow, the lines in their usual order.
        const ConnectionLook* look = LookOfState(value);
        if (!look) {
            WriteDebugLog(L"连接状态更新： ");
            WriteDebugLog(L"意外的返回值...");
            return;
        }
        if (look->toldToClient) {
            dialer_.SetSpeedState(static_cast<int>(value));
            SendToClient(PM_SPEED_STATUS, static_cast<WPARAM>(value), 0);
        }
        SetAttr(L"text_connectInfo", L"text", look->connectText);
        SetAttr(L"text_connectInfo", L"colorText", look->connectColour);
        SetAttr(L"text_speedInfo", L"text", look->speedText);
        SetAttr(L"text_speedInfo", L"colorText", look->speedColour);
        SetAttr(L"img_payinfo1", L"skin", look->payInfo1Skin);
        SetAttr(L"img_payinfo2", L"skin", look->payInfo2Skin);
        const std::pair<const wchar_t*, int> visibility[] = {
            {L"text_ping", look->ping}, {L"win_connect", look->connectButton}, {L"win_stop", look->stopButton},
            {L"wnd_vpn_info", look->vpnInfo}};
        for (const auto& [name, shown] : visibility)
            if (shown >= 0) SetVisible(name, shown == 1);
        WriteDebugLog(L"连接状态更新： ");
        if (look->logLine) WriteDebugLog(L"%s", look->logLine);
    } else if (kind == DialerStatusPing) {
        wchar_t text[32];
        wsprintfW(text, L"%dms", static_cast<int>(value));
        SetAttr(L"text_ping", L"text", text);
        SetAttr(L"text_ping", L"colorText", ColourText(PingColour(static_cast<int>(value))));
        SetVisible(L"text_ping", true);
    }
    // Kind 2 carries its text through SetStatusText; a message's parameter is never read as
    // an address, whoever sent it.
}

void CMainDlg_SW::SetStatusText(const std::wstring& text) {
    // The same 1024-character room the display has always had.
    SetAttr(L"text_vpnInfo", L"text", text.substr(0, 1023));
}

// --- events -----------------------------------------------------------------------------

void CMainDlg_SW::Notify(const QnUi::Event& event) {
    if (!event.sender) return;
    if (event.kind == QnUi::EventKind::StateChanged) {
        const int id = event.sender->GetId();
        if (id >= 10001 && id <= 10006) OnLineRadio(event);
        return;
    }
    if (event.kind != QnUi::EventKind::Click) return;
    const std::wstring& name = event.sender->GetName();
    if (name == L"btn_logout") {
        account_->Logout();
    } else if (name == L"btn_login" || name == L"btn_usercenter") {
        account_->ShowPage(2);
    } else if (name == L"btn_chongzhi") {
        account_->ShowPage(1);
    } else if (name == L"btn_qq") {
        ShellExecuteW(nullptr, L"open", BuildSettings::ChatUrlW, nullptr, nullptr, SW_SHOWMINIMIZED);
    } else if (name == L"btn_xiufu") {
        RepairNetwork(*this);
    } else if (name == L"btn_changeNet") {
        QnUi::Control* panel = Cached(L"wnd_changeNet");
        if (panel) SetVisible(L"wnd_changeNet", !panel->IsVisible());
    } else if (name == L"btn_connect") {
        dialer_.StartDialer();
    } else if (name == L"btn_stop") {
        StopDialerOnWorker();
    }
}

// --- lines ------------------------------------------------------------------------------

void CMainDlg_SW::SetCurrentLineLabel() {
    SetAttr(L"text_netchoose", L"text", CurrentLinePrefix + LineName(context_.currentLine));
}

void CMainDlg_SW::OnLineRadio(const QnUi::Event& event) {
    const UINT oldState = static_cast<UINT>(event.wParam), newState = static_cast<UINT>(event.lParam);
    if (!initialised_) return;
    if ((oldState & QnUi::StateChecked) || !(newState & QnUi::StateChecked)) return;
    auto* radio = dynamic_cast<QnUi::Option*>(event.sender);
    if (!radio || !radio->IsChecked()) return;
    const int id = radio->GetId();
    context_.selectedLine = id;
    lineName_ = LineName(id);
    SetVisible(L"wnd_changeNet", false);
    msgBox_.SetLineName(lineName_);
    msgBox_.SetMainWindow(hwnd_);
    msgBox_.ShowBox(resources_, GetWindow(hwnd_, GW_OWNER));
}

void CMainDlg_SW::OnLineConfirm(WPARAM confirm) {
    if (!confirm) return;
    const int line = context_.selectedLine;
    if (!IsKnownLine(line)) {
        WriteDebugLog(L"线路 %d 不存在, 不切换", line);
        return;
    }
    context_.currentLine = line;
    RequestReconnect();
    SetCurrentLineLabel();
}

void CMainDlg_SW::OnChangeLineFromClient(WPARAM line) {
    const int id = static_cast<int>(line);
    if (!IsKnownLine(id)) {
        WriteDebugLog(L"客户端请求的线路 %d 不存在, 不切换", id);
        return;
    }
    context_.selectedLine = id;
    SendMessageW(hwnd_, PM_LINE_CONFIRM, 1, 0);
}

// The change in progress reads currentLine when its start comes.
void CMainDlg_SW::RequestReconnect() { dialer_.ReconnectWithLine(); }

bool CMainDlg_SW::WaitForLineChange(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (!dialer_.OperationUnderWay()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        // Keep this thread's windows answering: the change waits for them.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// --- boxes and links --------------------------------------------------------------------

void CMainDlg_SW::OpenNotice() {
    const std::wstring address = options_.noticeLinkOverride.empty() ? noticeLink_ : options_.noticeLinkOverride;
    if (address.empty()) return;
    if (!IsWebAddress(address)) {
        WriteDebugLog(L"公告地址不是网页地址, 不打开: %s", address.c_str());
        return;
    }
    // The shell may take its time; the page opens on a worker of its own.
    noticeOpener_.Start(Poster(), nullptr, [address](Worker<>::Context&) {
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    });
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

// --- IDialerHost ------------------------------------------------------------------------

void CMainDlg_SW::ResetHeartbeatTimer() { account_->ResetHeartbeatTimer(); }
bool CMainDlg_SW::AccountHasTime() { return account_->AccountHasTime(); }

// The dialer supervision calls these on this thread.
void CMainDlg_SW::ShowConnectingLook() {
    SetVisible(L"win_stop", false);
    SetVisible(L"win_connect", false);
    SetVisible(L"wnd_vpn_info", true);
}

void CMainDlg_SW::HideStopButton() { SetVisible(L"win_stop", false); }

void CMainDlg_SW::SetVpnInfoText(const std::wstring& text) { SetStatusText(text); }

void CMainDlg_SW::ResetDisplay() { SetStatusDisplay(DialerStatusState, 0); }

int CMainDlg_SW::CurrentLine() { return context_.currentLine; }

std::wstring CMainDlg_SW::ProgramFolder() { return context_.programFolder; }

// On this thread, which owns every window of the plug-in; the box's loop keeps the window answering.
void CMainDlg_SW::ShowMessageBox(const std::wstring& text, const std::wstring& caption) {
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

// --- IDialerStatusHost ------------------------------------------------------------------

void CMainDlg_SW::OnConnectionState(int value) {
    RunOnUi([this, value] { SetStatusDisplay(DialerStatusState, value); });
}

void CMainDlg_SW::OnStatusText(const std::wstring& text) {
    RunOnUi([this, text] { SetStatusText(text); });
    SendStatusTextToClient(context_.clientWindow, context_.mainWindow, text);
}

void CMainDlg_SW::OnRoundTrip(int milliseconds) {
    PostMessageW(hwnd_, PM_DIALER_STATUS, DialerStatusPing, milliseconds);
}

uint32_t CMainDlg_SW::RemainingSeconds() { return account_->RemainingSeconds(); }

// --- IAccountHost -----------------------------------------------------------------------

HWND CMainDlg_SW::ClientWindow() { return context_.clientWindow; }
HWND CMainDlg_SW::MainWindow() { return hwnd_; }

void CMainDlg_SW::SendToClient(UINT message, WPARAM wParam, LPARAM lParam) {
    SendToClientWindow(context_.clientWindow, message, wParam, lParam);
}

int CMainDlg_SW::SpeedState() { return dialer_.speedState(); }
bool CMainDlg_SW::IsDialerRunning() { return dialer_.IsDialerRunning(); }
void CMainDlg_SW::StartAcceleration() { dialer_.StartDialer(); }
void CMainDlg_SW::StopAccelerationDetached() { StopDialerOnWorker(); }

void CMainDlg_SW::SetRemainingTimeVisible(bool visible) {
    RunOnUi([this, visible] { SetVisible(L"wnd_time_shengyu", visible); });
}

void CMainDlg_SW::ShowUserPanel(const std::wstring& nickname, const std::wstring& pictureAddress) {
    RunOnUi([this, nickname, pictureAddress] {
        SetVisible(L"win_userface", true);
        if (auto* picture = dynamic_cast<QnUi::Picture*>(Cached(L"img_userface"))) picture->SetImage(pictureAddress);
        SetAttr(L"text_nickname", L"text", nickname);
    });
}

void CMainDlg_SW::HideUserPanel() {
    RunOnUi([this] { SetVisible(L"win_userface", false); });
}

// --- IRepairHost ------------------------------------------------------------------------

void CMainDlg_SW::StopDialerOnWorker() { dialer_.StopDialerOnWorker(); }

void CMainDlg_SW::ShowRepairResult(const std::wstring& text) {
    RunOnUi([this, text] {
        xiufuBox_.ShowBox(resources_, GetWindow(hwnd_, GW_OWNER));
        xiufuBox_.SetControlText(L"showtext", text);
    });
}
