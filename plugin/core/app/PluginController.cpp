#include "plugin/core/app/PluginController.h"

#include <shellapi.h>

#include <cwctype>
#include <iterator>
#include <utility>

#include "BuildSettings.h"
#include "common/Contract.h"
#include "common/IniFile.h"
#include "common/TextConvert.h"
#include "plugin/core/app/ClientLink.h"
#include "plugin/core/app/LineTable.h"
#include "plugin/core/udp/ClientCopyData.h"
#include "plugin/log/ProgramFolder.h"
#include "plugin/web/RequestIdentity.h"

namespace {

constexpr ViewColour White = 0xFFFFFFFF;
constexpr ViewColour Green = 0xFF00CC00;

// How often the wait for the version check looks at the queue again.
constexpr DWORD VersionCheckLookMs = 250;

bool IsWebAddress(const std::wstring& address) {
    std::wstring lower;
    for (wchar_t c : address) lower += static_cast<wchar_t>(std::towlower(c));
    return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0;
}

// What connection states 0 to 2 do to the look, the client and the log. Visibility: 1 shown,
// 0 hidden, -1 left as it is.
struct ConnectionRule {
    bool toldToClient;       // the speed state is kept and reported to the client
    const wchar_t* logLine;  // after "连接状态更新： "; null: none
    const wchar_t* connectText;
    ViewColour connectColour;
    const wchar_t* speedText;
    ViewColour speedColour;
    PayInfoSkin payInfo1, payInfo2;
    int ping, connectButton, stopButton, vpnInfo;
};

constexpr ConnectionRule ConnectionRules[] = {
    {true, L"连接状态： 未连接 | 加速状态： 未加速", L"未连接", White, L"未加速", White, PayInfoSkin::Gray, PayInfoSkin::Gray, 0, 1, 0, 0},
    {false, nullptr, L"已连接", Green, L"未加速", White, PayInfoSkin::Green, PayInfoSkin::Gray, -1, -1, -1, -1},
    {true, L"连接状态： 已连接 | 加速状态： 已加速", L"已连接", Green, L"已加速", Green, PayInfoSkin::Green, PayInfoSkin::Green, -1, 0, 1, 0},
};

const ConnectionRule* RuleOfState(LPARAM state) {
    return state >= 0 && state < static_cast<LPARAM>(std::size(ConnectionRules)) ? &ConnectionRules[state] : nullptr;
}

void ApplyShown(std::optional<bool>& part, int rule) {
    if (rule >= 0) part = rule == 1;
}

// The check's own copy of what it uses, and its end; shared with its worker.
struct VersionCheckRun {
    VersionCheckTarget target;
    RequestIdentity identity;
    std::string noticeLink;
    int result = -1;
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

}  // namespace

ViewColour PingColour(int milliseconds) {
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

PluginController::PluginController(IPluginView& view, UiPoster poster, AppContext& context,
                                   PluginControllerOptions options, const AccountFactory& makeAccount)
    : view_(view),
      poster_(std::move(poster)),
      context_(context),
      options_(std::move(options)),
      dialer_(*this, options_.remoteAccess ? *options_.remoteAccess : SystemRemoteAccessInstance(), poster_),
      statusChannel_(*this, poster_) {
    account_ = makeAccount(*this);
}

PluginController::~PluginController() {
    StopReports();
    // The dialer's workers end with dialer_, each within its bound.
}

void PluginController::StopReports() {
    statusChannel_.Stop();
    processStartWatcher_.Stop();
}

// --- initialisation ---------------------------------------------------------------------

bool PluginController::Initialise() {
    SetUpFolders();
    ReadAdapters();
    // Only the client's exit command cuts the wait for the version check short.
    if (!WaitForVersionCheck()) {
        WriteDebugLog(L"版本检测未完成, 收到退出命令");
        view_.Quit();
        return false;
    }
    WriteDebugLog(L"软件版加速器开始初始化...");
    view_.TakePlace();
    context_.mainWindow = view_.Window();
    context_.currentLine = FirstLineId;
    context_.selectedLine = FirstLineId;
    ShowCurrentLine();
    if (!account_->WindowExists()) account_->CreateAccountWindow(GetActiveWindow());
    WriteDebugLog(L"%s", context_.programFolder.c_str());
    WriteDebugLog(L"%s", configPath_.c_str());
    // A status port that is taken is logged there and not fatal.
    statusChannel_.Start(options_.udpPort);
    WriteDebugLog(L"启动服务器时间心跳...");
    account_->StartHeartbeat();
    processStartWatcher_.Start(poster_, [this] { ShowProcessNotice(); });
    initialised_ = true;

    if (options_.accountPageAtStart) account_->ShowPage(options_.accountPageAtStart);
    return true;
}

void PluginController::SetUpFolders() {
    context_.programFolder = options_.programFolder.empty() ? GetProgramFolder() : options_.programFolder;
    configPath_ = context_.programFolder + L"\\config.ini";
}

// The identity of every request and the dialer's configuration: the last adapter's values.
void PluginController::ReadAdapters() {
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

bool PluginController::WaitForVersionCheck() {
    // The check retries until the web API answers. It runs on a worker while this thread
    // takes only the client's exit command from its queue; every other message waits for
    // the end of the initialisation, as it would behind a blocking check.
    auto state = std::make_shared<VersionCheckRun>();
    state->target = options_.versionTarget;
    state->identity = TheRequestIdentity();
    const bool started = versionCheck_.Start(poster_, nullptr, [state](Worker<>::Context& context) {
        state->result = RunVersionCheck(state->target, state->identity, state->noticeLink, context.Stop().Event());
        SetEvent(state->done.Get());
    });
    if (!started) {
        state->result = RunVersionCheck(state->target, state->identity, state->noticeLink);
    } else {
        const HWND window = view_.Window();  // null: this thread's own messages
        for (;;) {
            MSG msg;
            if (PeekMessageW(&msg, window, PM_EXIT, PM_EXIT, PM_REMOVE)) {
                versionCheck_.RequestStop();
                return false;
            }
            HANDLE handle = state->done.Get();
            if (MsgWaitForMultipleObjects(1, &handle, FALSE, VersionCheckLookMs, QS_POSTMESSAGE) == WAIT_OBJECT_0) break;
        }
    }
    noticeLink_ = AnsiToWide(state->noticeLink);
    return true;
}

// --- the client's requests --------------------------------------------------------------

void PluginController::ReportCurrentLine() {
    SendToClient(PM_CURRENT_LINE, static_cast<WPARAM>(context_.currentLine.load()), 0);
}

void PluginController::ReportSpeedState() { SendToClient(PM_SPEED_STATUS, static_cast<WPARAM>(dialer_.speedState()), 0); }

void PluginController::ChangeLineFromClient(WPARAM line) {
    const int id = static_cast<int>(line);
    if (!IsKnownLine(id)) {
        WriteDebugLog(L"客户端请求的线路 %d 不存在, 不切换", id);
        return;
    }
    context_.selectedLine = id;
    OnLineConfirm(1);
}

void PluginController::Connect() { dialer_.StartDialer(); }

void PluginController::ReportExit() { RunExitReport(options_.versionTarget, TheRequestIdentity()); }

// --- status display ---------------------------------------------------------------------

void PluginController::SetStatusDisplay(WPARAM kind, LPARAM value) {
    if (kind == DialerStatusState) {
        // For the states the client hears of, its report goes first: it is the one step of
        // the change that another process waits for. The look and the log lines follow, the
        // lines in their usual order.
        const ConnectionRule* rule = RuleOfState(value);
        if (!rule) {
            WriteDebugLog(L"连接状态更新： ");
            WriteDebugLog(L"意外的返回值...");
            return;
        }
        if (rule->toldToClient) {
            dialer_.SetSpeedState(static_cast<int>(value));
            SendToClient(PM_SPEED_STATUS, static_cast<WPARAM>(value), 0);
        }
        state_.connection = ConnectionLookState{rule->connectText, rule->connectColour, rule->speedText,
                                                rule->speedColour, rule->payInfo1,      rule->payInfo2};
        ApplyShown(state_.pingShown, rule->ping);
        ApplyShown(state_.connectButtonShown, rule->connectButton);
        ApplyShown(state_.stopButtonShown, rule->stopButton);
        ApplyShown(state_.vpnInfoShown, rule->vpnInfo);
        Render();
        WriteDebugLog(L"连接状态更新： ");
        if (rule->logLine) WriteDebugLog(L"%s", rule->logLine);
    } else if (kind == DialerStatusPing) {
        const int milliseconds = static_cast<int>(value);
        state_.ping = PingState{std::to_wstring(milliseconds) + L"ms", PingColour(milliseconds)};
        state_.pingShown = true;
        Render();
    }
    // Kind 2 carries its text through SetStatusText; a message's parameter is never read as
    // an address, whoever sent it.
}

void PluginController::SetStatusText(const std::wstring& text) {
    // The same 1024-character room the display has always had.
    state_.vpnInfoText = text.substr(0, 1023);
    Render();
}

// --- lines ------------------------------------------------------------------------------

void PluginController::ShowCurrentLine() {
    state_.currentLineLabel = CurrentLinePrefix + LineName(context_.currentLine);
    Render();
}

void PluginController::SelectLine(int id) {
    if (!initialised_ || !IsKnownLine(id)) return;
    context_.selectedLine = id;
    lineName_ = LineName(id);
    state_.linePanelShown = false;
    Render();
    view_.ShowLineConfirmBox(lineName_);
}

void PluginController::OnLineConfirm(WPARAM confirm) {
    if (!confirm) return;
    const int line = context_.selectedLine;
    if (!IsKnownLine(line)) {
        WriteDebugLog(L"线路 %d 不存在, 不切换", line);
        return;
    }
    context_.currentLine = line;
    // The change in progress reads currentLine when its start comes.
    dialer_.ReconnectWithLine();
    ShowCurrentLine();
}

// The panel starts hidden, as the layout has it; it opens once the lines are set up.
void PluginController::ToggleLinePanel() {
    if (!initialised_) return;
    state_.linePanelShown = !state_.linePanelShown.value_or(false);
    Render();
}

// --- the user's other acts --------------------------------------------------------------

void PluginController::ShowAccountPage(int mode) { account_->ShowPage(mode); }
void PluginController::Logout() { account_->Logout(); }

void PluginController::OpenChat() {
    ShellExecuteW(nullptr, L"open", BuildSettings::ChatUrlW, nullptr, nullptr, SW_SHOWMINIMIZED);
}

void PluginController::RepairNetwork() { ::RepairNetwork(*this); }

void PluginController::OpenNotice() {
    const std::wstring address = options_.noticeLinkOverride.empty() ? noticeLink_ : options_.noticeLinkOverride;
    if (address.empty()) return;
    if (!IsWebAddress(address)) {
        WriteDebugLog(L"公告地址不是网页地址, 不打开: %s", address.c_str());
        return;
    }
    // The shell may take its time; the page opens on a worker of its own.
    noticeOpener_.Start(poster_, nullptr, [address](Worker<>::Context&) {
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    });
}

void PluginController::ShowProcessNotice() { view_.ShowProcessBox(); }
void PluginController::ShowReminder() { view_.ShowReminder(); }

// --- IDialerHost ------------------------------------------------------------------------

void PluginController::ResetHeartbeatTimer() { account_->ResetHeartbeatTimer(); }
bool PluginController::AccountHasTime() { return account_->AccountHasTime(); }

void PluginController::ShowConnectingLook() {
    state_.stopButtonShown = false;
    state_.connectButtonShown = false;
    state_.vpnInfoShown = true;
    Render();
}

void PluginController::HideStopButton() {
    state_.stopButtonShown = false;
    Render();
}

void PluginController::SetVpnInfoText(const std::wstring& text) { SetStatusText(text); }
void PluginController::ResetDisplay() { SetStatusDisplay(DialerStatusState, 0); }
int PluginController::CurrentLine() { return context_.currentLine; }
std::wstring PluginController::ProgramFolder() { return context_.programFolder; }

void PluginController::ShowMessageBox(const std::wstring& text, const std::wstring& caption) {
    view_.ShowMessageBox(text, caption);
}

// --- IDialerStatusHost ------------------------------------------------------------------

void PluginController::OnConnectionState(int value) { SetStatusDisplay(DialerStatusState, value); }

void PluginController::OnStatusText(const std::wstring& text) {
    SetStatusText(text);
    SendStatusTextToClient(context_.clientWindow, context_.mainWindow, text);
}

void PluginController::OnRoundTrip(int milliseconds) { SetStatusDisplay(DialerStatusPing, milliseconds); }

uint32_t PluginController::RemainingSeconds() { return account_->RemainingSeconds(); }

// --- IAccountHost -----------------------------------------------------------------------

HWND PluginController::ClientWindow() { return context_.clientWindow; }
HWND PluginController::MainWindow() { return view_.Window(); }

void PluginController::SendToClient(UINT message, WPARAM wParam, LPARAM lParam) {
    SendToClientWindow(context_.clientWindow, message, wParam, lParam);
}

int PluginController::SpeedState() { return dialer_.speedState(); }
bool PluginController::IsDialerRunning() { return dialer_.IsDialerRunning(); }
void PluginController::StartAcceleration() { dialer_.StartDialer(); }
void PluginController::StopAccelerationDetached() { StopDialerOnWorker(); }

void PluginController::SetRemainingTimeVisible(bool visible) {
    state_.remainingTimeShown = visible;
    Render();
}

void PluginController::ShowUserPanel(const std::wstring& nickname, const std::wstring& pictureAddress) {
    state_.userPanelShown = true;
    state_.nickname = nickname;
    state_.pictureAddress = pictureAddress;
    ++state_.userReports;
    Render();
}

void PluginController::HideUserPanel() {
    state_.userPanelShown = false;
    Render();
}

// --- IRepairHost ------------------------------------------------------------------------

void PluginController::StopDialerOnWorker() { dialer_.StopDialerOnWorker(); }

void PluginController::ShowRepairResult(const std::wstring& text) { view_.ShowRepairResult(text); }
