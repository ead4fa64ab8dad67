#include "client/app/ClientController.h"

#include <algorithm>
#include <utility>

#include "client/ClientFolder.h"
#include "client/VerIni.h"
#include "client/app/MarketStart.h"
#include "client/bridge/SpeedAgent.h"
#include "common/Contract.h"
#include "common/DebugLog.h"
#include "common/TextConvert.h"

// The log lines keep the window's name: the logs are read by it, whoever writes them.

ClientController::ClientController(ILoginView& view, UiPoster poster, ClientControllerSetup setup)
    : view_(view), poster_(std::move(poster)), setup_(std::move(setup)), renavigateWaitMs_(RenavigateFirstWaitMs) {}

ClientController::~ClientController() {
    BeginTeardown();
    ReleasePage();
    agent_.reset();
    bridge_.reset();
    exitEvent_.Reset();
    statWorker_.Stop();
    showFrontWorker_.Stop();
    refreshWorker_.Stop();
    speedupWorker_.Stop();
    renavigateWorker_.Stop();
    monitorExitWorker_.Stop();
}

void ClientController::BeginTeardown() {
    macInfoTimer_.Stop();
    gameWatch_.Stop();
    // From here no worker's result arrives; the waits come at the end.
    showFrontWorker_.RequestStop();
    refreshWorker_.RequestStop();
    speedupWorker_.RequestStop();
    renavigateWorker_.RequestStop();
    monitorExitWorker_.RequestStop();
}

void ClientController::ReleasePage() {
    if (page_) page_->SetEventHandler(nullptr);
    page_.reset();
}

bool ClientController::PluginMode() const { return !agent_ || agent_->GetMode() != SdkMode; }

WebInvokeHandle* ClientController::LiveBridge() const { return page_ ? bridge_.get() : nullptr; }

void ClientController::Show(LoginViewState next) {
    // Always handed over: the window also mends what happened to it meanwhile (a restore
    // of a window that was minimised from outside).
    state_ = next;
    view_.Render(state_);
}

// --- start --------------------------------------------------------------------------------

void ClientController::Start(std::unique_ptr<IPageHost> page) {
    if (started_) return;
    started_ = true;
    LoginViewState first = state_;
    first.windowShown = false;  // until the page has loaded
    Show(first);
    page_ = std::move(page);
    if (page_) bridge_ = std::make_unique<WebInvokeHandle>(*this, *page_, nullptr, std::wstring(), setup_.network);
    if (setup_.makeAgent) {
        agent_ = setup_.makeAgent(*this);
    } else {
        ILoginLogic* logic = setup_.logic;
        agent_ = std::make_unique<SpeedAgent>(*this, logic ? logic->GetStartArgument() : std::wstring(), std::wstring(),
                                              setup_.network);
        agent_->SetMode(ReadKernelType(ClientIniPath()));
    }
    if (page_) {
        page_->SetAutoNavigation(true);
        page_->SetEventHandler(bridge_->GetEventHandler());
        page_->Navigate(L"about:blank");
        std::wstring url = agent_ ? agent_->GetPageUrl() : std::wstring();
        DebugLog(L"[CLoginWnd] NavigateURL Start: %s", url.c_str());
        page_->Navigate(url);
    }
    statWorker_.Start(nullptr, nullptr, setup_.bodies.stat());
    if (gameWatch_.Create(view_.Handle())) gameWatch_.Start();
}

// --- page events ------------------------------------------------------------------------------

void ClientController::OnPageDocumentComplete(const std::string& url) {
    DebugLog("[CLoginWnd] OnDocumentCompelete:%s", url.c_str());
    if (!IsOwnPageUrl(AnsiToWide(url))) return;
    DebugLog("[CLoginWnd] NavigateURL Complete: %s", url.c_str());
    renavigateWaitMs_ = RenavigateFirstWaitMs;
    LoginViewState next = state_;
    next.windowShown = true;
    next.minimised = false;
    Show(next);
    StartShowFront();
    StartRefreshPageProc();
    if (setup_.logic) setup_.logic->StartDnsWorker();
}

void ClientController::OnPageNavigateError(const std::string& url) {
    DebugLog("[CLoginWnd] NavigateURLError:%s \n", url.c_str());
    if (!IsOwnPageUrl(AnsiToWide(url)) || renavigatePending_) return;
    // One re-navigation at a time, each after a pause that doubles up to a minute: a page
    // that keeps failing is not hammered.
    renavigatePending_ = true;
    renavigateWorker_.Start(poster_, [this](NoMessage) { Renavigate(); }, setup_.bodies.renavigate(renavigateWaitMs_));
    renavigateWaitMs_ = std::min(renavigateWaitMs_ * 2, RenavigateLongestWaitMs);
}

void ClientController::Renavigate() {
    renavigatePending_ = false;
    if (!page_ || !agent_) return;
    std::wstring url = agent_->GetPageUrl();
    DebugLog(L"[CLoginWnd] Navigate New URL: %s \n", url.c_str());
    page_->Navigate(url);
}

// --- IIPCInterface ------------------------------------------------------------------------------

void ClientController::ChangeLine(int line) {
    if (agent_) agent_->ChangeLine(line);
}

void ClientController::RequestConnect() { SendToPlugin(PM_CONNECT, 0); }

void ClientController::OnCurrentLine(int value) { NotifyChangeLine(value - FirstLineId); }

void ClientController::OnSpeedStatus(int status) {
    if (status == 1) {
        DebugLog("[CLoginWnd] SpeedStatus STATUS : %d", status);
    } else if (status == 2) {
        DebugLog("[CLoginWnd] SpeedStatus STATUS : %d", status);
        if (!lineChangePending_) NotifySpeedFinish();
        SendToPlugin(PM_CURRENT_LINE, 0);
    } else {
        DebugLog("[CLoginWnd] SpeedStatus Unknown STATUS : %d", status);
    }
}

void ClientController::SendToPlugin(UINT message, WPARAM value) {
    if (!pluginWindow_) pluginWindow_ = FindWindowW(nullptr, PluginMainWindowTitleW);
    if (!pluginWindow_) return;
    DebugLog("[CLoginWnd] IPCMsg: HWND %d, MSG: %d EXTRA: %d", static_cast<int>(reinterpret_cast<INT_PTR>(pluginWindow_)),
             static_cast<int>(message), static_cast<int>(value));
    PostMessageW(pluginWindow_, message, value, 0);
}

// --- client to page -----------------------------------------------------------------------------

void ClientController::NotifyChangeLine(int lineIndex) {
    if (WebInvokeHandle* bridge = LiveBridge()) bridge->NotifyChangeLine(lineIndex);
    lineChangePending_ = false;
}

void ClientController::NotifySpeedFinish() {
    if (WebInvokeHandle* bridge = LiveBridge()) bridge->NotifySpeedFinish();
}

void ClientController::NotifySpeedInvalidate() {
    if (WebInvokeHandle* bridge = LiveBridge()) bridge->NotifySpeedInvalidate();
}

void ClientController::NotifyQrCodeFinish(int value) {
    if (WebInvokeHandle* bridge = LiveBridge()) bridge->NotifyMakeQrCodeFinish(value);
}

void ClientController::NotifyMacInfo() {
    if (WebInvokeHandle* bridge = LiveBridge()) bridge->NotifyMacInfo();
}

void ClientController::ExitPubgNotify() {
    DebugLog("[CLoginWnd] ExitPubgNotify \n");
    // Set before asking: the page may answer within the call, and its answer clears it.
    gameEnded_ = true;
    if (WebInvokeHandle* bridge = LiveBridge()) bridge->NotifyGetExitUrl();
}

// --- IBridgeWindow ------------------------------------------------------------------------------

void ClientController::ShowPageMessageBox(const std::wstring& text) { view_.ShowPageMessageBox(text); }

bool ClientController::SignalExitEvent() {
    if (!exitEvent_) return false;
    SetEvent(exitEvent_.Get());
    return true;
}

bool ClientController::TakeGameEnded() { return std::exchange(gameEnded_, false); }

void ClientController::StartSpeedupProc() {
    AccelerationStarted();
    speedupWorker_.Start(poster_, [this](SpeedupResult result) { OnSpeedupDone(result); },
                         setup_.bodies.speedup(PluginMode()));
}

void ClientController::OnSpeedupDone(const SpeedupResult& result) {
    // Looked up here again: the worker hands over only that it saw the window.
    if (result.pluginWindowFound) {
        if (HWND plugin = FindWindowW(nullptr, PluginMainWindowTitleW)) SetPluginWindow(plugin);
    }
    AccelerationStarted();
}

void ClientController::StartRefreshPageProc() {
    // One under way serves this request too (its result reaches the page loaded by then); a
    // new run would first wait for it, maybe on an adapter, on this thread.
    if (refreshWorker_.Running()) return;
    refreshWorker_.Start(poster_, [this](RefreshResult result) { OnRefreshDone(result); },
                         setup_.bodies.refreshPage(setup_.logic ? setup_.logic->GetNetworkThread() : nullptr));
}

void ClientController::OnRefreshDone(const RefreshResult& result) {
    if (result.ready) NotifyMacInfo();
    StartMacInfoTimer();
}

void ClientController::StartMacInfoTimer() {
    // The page refresh's start may arrive after the speed-up's stop: it is late then.
    if (accelerationStarted_ || macInfoTimer_.Running()) return;
    macInfoTimer_.Start(poster_, [this](NoMessage) { NotifyMacInfo(); }, setup_.bodies.macInfoTimer());
}

void ClientController::AccelerationStarted() {
    accelerationStarted_ = true;
    macInfoTimer_.Stop();
}

// --- the market program -------------------------------------------------------------------------

void ClientController::StartShop(const std::string& address) {
    if (address.empty()) StartShopWithExitUrl();
    else StartShopAddress(address);
}

void ClientController::StartShopWithExitUrl() {
    std::string exitUrl = bridge_ ? bridge_->GetExitURL() : std::string();
    if (exitUrl.empty()) {
        DebugLog("[CLoginWnd] StartShop Empty URL , ExitURL : %s", exitUrl.c_str());
        return;
    }
    StartShopAddress(exitUrl);
}

void ClientController::StartShopAddress(const std::string& address) {
    QUELLAN_UTIL::NetworkInfo info;
    if (!setup_.network || !setup_.network(info)) {
        DebugLog("[CLoginWnd] NetworkInfo Not Inital, Start Shop Failed \n");
        return;
    }
    MarketCommand command;
    MarketCommandResult built = BuildMarketCommand(GetClientFolderW(), AnsiToWide(info.mac), AnsiToWide(address), command);
    if (built != MarketCommandResult::Ok) {
        DebugLog("[CLoginWnd] StartShop refused address (%s): %s \n",
                 built == MarketCommandResult::TooLong ? "too long" : "quote or control character", address.c_str());
        return;
    }
    DWORD error = StartMarketProgram(command, GetClientFolderW());
    if (error == 0) DebugLog("[CLoginWnd] 启动 [Marlo集市] 成功 \n");
    else DebugLog("[CLoginWnd] 启动 [Marlo集市] 失败: %d \n", static_cast<int>(error));
}

// --- the window's requests ----------------------------------------------------------------------

void ClientController::Restore() {
    LoginViewState next = state_;
    next.windowShown = true;
    next.minimised = false;
    Show(next);
    StartShowFront();
}

void ClientController::StartShowFront() {
    showFrontWorker_.Start(poster_, [this](NoMessage) { ShowFront(); }, setup_.bodies.showFront());
}

void ClientController::ShowFront() {
    LoginViewState next = state_;
    next.browserShown = true;
    Show(next);
    view_.BringToFront();
}

void ClientController::CloseClicked() {
    LoginViewState next = state_;
    next.browserShown = false;
    next.windowShown = false;
    Show(next);
}

void ClientController::MinimiseClicked() {
    LoginViewState next = state_;
    next.browserShown = false;
    next.minimised = true;
    Show(next);
}

void ClientController::TrayMenuRequested() {
    if (!state_.trayIconShown) return;  // the exit took the icon away; a posted 3027 opens nothing
    view_.ShowTrayMenu();
}

void ClientController::ShowAdvertLayout() {
    LoginViewState next = state_;
    next.advertLayout = true;
    next.windowShown = true;
    Show(next);
}

void ClientController::OnPluginText(const std::wstring& text) {
    if (!text.empty()) DebugLog(L"[CLoginWnd] %s \n", text.c_str());
}

// --- exit ---------------------------------------------------------------------------------------

void ClientController::RequestExit() {
    if (exitEvent_) return;  // under way already
    if (bridge_) bridge_->ClearExitURL();
    LoginViewState next = state_;
    next.windowShown = false;
    next.trayIconShown = false;
    Show(next);
    exitEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    monitorExitWorker_.Start(poster_, [this](NoMessage) { FinishExit(); }, setup_.bodies.monitorExit(exitEvent_.Get()));
    if (WebInvokeHandle* bridge = LiveBridge()) bridge->NotifyGetExitUrl();
}

void ClientController::FinishExit() {
    // The page's late answer and the monitor's time-out may both ask: the exit runs once.
    if (exitFinished_) return;
    exitFinished_ = true;
    if (agent_) agent_->Stop();
    StartShopWithExitUrl();
    view_.Quit();
    DebugLog("[CLoginWnd] Exit End");
}
