/*
 * Runs the client's main window as handlers on one thread: window events, page callbacks, plug-in
 * messages and worker results arrive here and act on the page, the bridge and the agent.
 * Initialise builds those three when the window reports its init event, and the handlers test the
 * pointers because any of them may be absent. Work that has to wait goes to a worker, whose result
 * comes back through Poster(). Leaving takes two steps: BeginExit asks the page for its exit
 * address and starts a monitor, then FinishExit stops the agent, tries the shop and ends the
 * message loop.
 */
#include "client/app/CLoginWnd.h"

#include <shellapi.h>

#include "BuildSettings.h"
#include "client/ClientFolder.h"
#include "client/CenterOnWorkArea.h"
#include "client/StatClient.h"
#include "client/VerIni.h"
#include "client/app/CMessageBoxWnd.h"
#include "client/app/CTrayMenuWnd.h"
#include "client/app/ClientMessages.h"
#include "client/app/LoginWorkers.h"
#include "client/app/MarketStart.h"
#include "client/bridge/CopyDataText.h"
#include "client/bridge/SpeedAgent.h"
#include "common/DebugLog.h"
#include "common/Contract.h"
#include "common/TextConvert.h"

// `logic` is kept as a plain pointer: the window does not own it, and null is allowed, as each use
// tests it first.
CLoginWnd::CLoginWnd(ILoginLogic* logic, NetworkSource network)
    : logic_(logic),
      network_(std::move(network)),
      renavigateWaitMs_(RenavigateFirstWaitMs) {}

CLoginWnd::~CLoginWnd() {
    macInfoTimer_.Stop();
    gameWatch_.Stop();
    // From here no worker's result reaches this window; the waits come at the end.
    showFrontWorker_.RequestStop();
    refreshWorker_.RequestStop();
    speedupWorker_.RequestStop();
    renavigateWorker_.RequestStop();
    monitorExitWorker_.RequestStop();
    tray_.Remove();
    trayMenu_.reset();
    // The page holds window.external, which calls into the bridge: the page and the browser
    // go (detached first) while the bridge and the agent still exist.
    if (page_) page_->SetEventHandler(nullptr);
    page_.reset();
    if (browser_ && browser_->GetParent()) browser_->GetParent()->Remove(browser_);
    browser_ = nullptr;
    agent_.reset();
    bridge_.reset();
    exitEvent_.Reset();
    statWorker_.Stop();
    // These five were all asked to stop above, so they wind down side by side and the waits take
    // about as long as the slowest, not the sum of all.
    showFrontWorker_.Stop();
    refreshWorker_.Stop();
    speedupWorker_.Stop();
    renavigateWorker_.Stop();
    monitorExitWorker_.Stop();
}

const wchar_t* CLoginWnd::GetWindowClassName() const { return ClientWindowClassW; }

HWND CLoginWnd::GetTrayMenuWindow() const { return trayMenu_ ? trayMenu_->GetHWND() : nullptr; }

// Without an agent the answer is plug-in mode; only an agent set to SdkMode gives false.
bool CLoginWnd::PluginMode() const { return !agent_ || agent_->GetMode() != SdkMode; }

// --- initialisation -----------------------------------------------------------------------

void CLoginWnd::Initialise() {
    // The flag makes a repeated init event harmless: a second run would replace the page, bridge
    // and agent while they are in use.
    if (initialised_) return;
    initialised_ = true;
    tray_.Create(GetModuleHandleW(nullptr), TrayIconId, hwnd_, ClientMsg::TrayCallback, ClientWindowTitleW);
    // The cast gives null when the layout has no "ie" control or it is of another type. Without a
    // page host there is no bridge and no navigation, but the agent and the tray icon still work.
    browser_ = dynamic_cast<QnUi::BrowserControl*>(FindControl(L"ie"));
    page_ = CreatePageHost(browser_);
    if (page_) bridge_ = std::make_unique<WebInvokeHandle>(*this, *page_, nullptr, std::wstring(), network_);
    agent_ = std::make_unique<SpeedAgent>(*this, logic_ ? logic_->GetStartArgument() : std::wstring(), std::wstring(),
                                          network_);
    agent_->SetMode(ReadKernelType(ClientIniPath()));
    adContainer_ = FindControl(L"adcontainer");
    if (page_) {
        page_->SetAutoNavigation(true);
        // Attached before the first navigation: the window stays hidden until a completed page is
        // reported, so a missed event would leave it hidden.
        page_->SetEventHandler(bridge_->GetEventHandler());
        page_->Navigate(L"about:blank");
        std::wstring url = agent_->GetPageUrl();
        DebugLog(L"[CLoginWnd] NavigateURL Start: %s", url.c_str());
        page_->Navigate(url);
    }
    ShowWindow(false);
    // No poster and no result handler: nothing here waits for this run, and only the destructor
    // stops it.
    statWorker_.Start(nullptr, nullptr, [](Worker<>::Context&) { StatClientProc(); });
    if (gameWatch_.Create(hwnd_)) gameWatch_.Start();
}

// --- page events ------------------------------------------------------------------------------

void CLoginWnd::OnPageDocumentComplete(const std::string& url) {
    DebugLog("[CLoginWnd] OnDocumentCompelete:%s", url.c_str());
    // Completions of other addresses neither show the window nor reset the re-navigation wait.
    if (!IsOwnPageUrl(AnsiToWide(url))) return;
    DebugLog("[CLoginWnd] NavigateURL Complete: %s", url.c_str());
    // A page that loaded ends the series of failures, so the next failure starts again from the
    // shortest wait.
    renavigateWaitMs_ = RenavigateFirstWaitMs;
    ShowWindow(true);
    showFrontWorker_.Start(Poster(), [this](NoMessage) { ShowFront(); }, ShowFrontBody());
    StartRefreshPageProc();
    if (logic_) logic_->StartDnsWorker();
}

void CLoginWnd::OnPageNavigateError(const std::string& url) {
    DebugLog("[CLoginWnd] NavigateURLError:%s \n", url.c_str());
    if (!IsOwnPageUrl(AnsiToWide(url)) || renavigatePending_) return;
    // One re-navigation at a time, each after a pause that doubles up to a minute: a page
    // that keeps failing is not hammered.
    renavigatePending_ = true;
    // The worker takes the present wait before it is doubled for the next failure: the second wait
    // is twice the first, the third four times, until the cap holds it. renavigatePending_ stays
    // set until Renavigate runs, so errors reported meanwhile start nothing.
    renavigateWorker_.Start(Poster(), [this](NoMessage) { Renavigate(); }, RenavigateBody(renavigateWaitMs_));
    renavigateWaitMs_ = std::min(renavigateWaitMs_ * 2, RenavigateLongestWaitMs);
}

// --- IIPCInterface ------------------------------------------------------------------------------

void CLoginWnd::ChangeLine(int line) {
    if (agent_) agent_->ChangeLine(line);
}

void CLoginWnd::RequestConnect() { SendToPlugin(PM_CONNECT, 0); }

// The plug-in numbers its lines from FirstLineId and the page gets an index from 0: FirstLineId +
// 2 becomes 2.
void CLoginWnd::OnCurrentLine(int value) { NotifyChangeLine(value - FirstLineId); }

void CLoginWnd::OnSpeedStatus(int status) {
    if (status == 1) {
        DebugLog("[CLoginWnd] SpeedStatus STATUS : %d", status);
    } else if (status == 2) {
        DebugLog("[CLoginWnd] SpeedStatus STATUS : %d", status);
        // During a line change the page is not told of a finished speed-up. The plug-in is asked
        // for its current line instead, and its PM_CURRENT_LINE message leads through
        // OnCurrentLine to NotifyChangeLine, which tells the page and clears the flag.
        if (!lineChangePending_ && bridge_) bridge_->NotifySpeedFinish();
        SendToPlugin(PM_CURRENT_LINE, 0);
    } else {
        DebugLog("[CLoginWnd] SpeedStatus Unknown STATUS : %d", status);
    }
}

void CLoginWnd::SendToPlugin(UINT message, WPARAM value) {
    // The window is looked up by title only while none is known; OnSpeedupDone can also set it.
    // With no plug-in window the message is dropped.
    if (!pluginWindow_) pluginWindow_ = FindWindowW(nullptr, PluginMainWindowTitleW);
    if (!pluginWindow_) return;
    DebugLog("[CLoginWnd] IPCMsg: HWND %d, MSG: %d EXTRA: %d", static_cast<int>(reinterpret_cast<INT_PTR>(pluginWindow_)),
             static_cast<int>(message), static_cast<int>(value));
    // Posted, not sent, so a plug-in that is busy or hung cannot block this thread.
    PostMessageW(pluginWindow_, message, value, 0);
}

void CLoginWnd::NotifyChangeLine(int lineIndex) {
    if (bridge_) bridge_->NotifyChangeLine(lineIndex);
    // Cleared even without a bridge; left set, it would hold back the finish report of each later
    // status 2.
    lineChangePending_ = false;
}

void CLoginWnd::ExitPubgNotify() {
    DebugLog("[CLoginWnd] ExitPubgNotify \n");
    // Set before asking: the page may answer within the call, and its answer clears it.
    gameEnded_ = true;
    if (bridge_) bridge_->NotifyGetExitUrl();
}

// --- IBridgeWindow ------------------------------------------------------------------------------

void CLoginWnd::ShowPageMessageBox(const std::wstring& text) { RunPageMessageBox(hwnd_, text); }

// The event exists only once BeginExit has run, so false tells the caller that no exit is waiting
// for the page's answer.
bool CLoginWnd::SignalExitEvent() {
    if (!exitEvent_) return false;
    SetEvent(exitEvent_.Get());
    return true;
}

// Reads and clears in one step: after a game ends the first call gives true and the next gives
// false, until another game ends.
bool CLoginWnd::TakeGameEnded() { return std::exchange(gameEnded_, false); }

void CLoginWnd::StartSpeedupProc() {
    // Before the worker starts, so that no macinfo report goes out while the speed-up is being set
    // up.
    AccelerationStarted();
    speedupWorker_.Start(Poster(), [this](SpeedupResult result) { OnSpeedupDone(result); }, SpeedupBody(PluginMode()));
}

void CLoginWnd::OnSpeedupDone(const SpeedupResult& result) {
    // Looked up here again: the worker hands over only that it saw the window.
    if (result.pluginWindowFound) {
        // Fills the handle that SendToPlugin uses, so later messages need no search by title.
        if (HWND plugin = FindWindowW(nullptr, PluginMainWindowTitleW)) SetPluginWindow(plugin);
    }
    AccelerationStarted();
}

void CLoginWnd::StartRefreshPageProc() {
    // One under way serves this request too (its result reaches the page loaded by then); a
    // new run would first wait for it, maybe on an adapter, on this thread.
    if (refreshWorker_.Running()) return;
    // Without a logic object the body gets a null network thread.
    refreshWorker_.Start(Poster(), [this](RefreshResult result) { OnRefreshDone(result); },
                         RefreshPageBody(logic_ ? logic_->GetNetworkThread() : nullptr));
}

void CLoginWnd::OnRefreshDone(const RefreshResult& result) {
    // The page gets a report at once only when the result is ready; the timer starts either way
    // and can report later.
    if (result.ready && bridge_) bridge_->NotifyMacInfo();
    StartMacInfoTimer();
}

void CLoginWnd::StartMacInfoTimer() {
    // The page refresh's start may arrive after the speed-up's stop: it is late then.
    if (accelerationStarted_ || macInfoTimer_.Running()) return;
    macInfoTimer_.Start(Poster(), [this](NoMessage) {
        if (bridge_) bridge_->NotifyMacInfo();
    }, MacInfoTimerBody());
}

void CLoginWnd::StartShop(const std::string& address) {
    if (address.empty()) StartShopWithExitUrl();
    else StartShopAddress(address);
}

void CLoginWnd::StartShopWithExitUrl() {
    std::string exitUrl = bridge_ ? bridge_->GetExitURL() : std::string();
    // BeginExit clears the address, so an exit the page never answers ends here and starts no
    // shop.
    if (exitUrl.empty()) {
        DebugLog("[CLoginWnd] StartShop Empty URL , ExitURL : %s", exitUrl.c_str());
        return;
    }
    StartShopAddress(exitUrl);
}

void CLoginWnd::StartShopAddress(const std::string& address) {
    // The machine's MAC address goes into the shop's command line, so without a network record
    // nothing is started.
    QUELLAN_UTIL::NetworkInfo info;
    if (!network_ || !network_(info)) {
        DebugLog("[CLoginWnd] NetworkInfo Not Inital, Start Shop Failed \n");
        return;
    }
    MarketCommand command;
    // The address becomes part of a command line, so one that is too long or holds a quote or
    // control character is refused. `command` is used only after Ok.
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

// --- handlers -----------------------------------------------------------------------------------

void CLoginWnd::ShowAndBringForward() {
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    showFrontWorker_.Start(Poster(), [this](NoMessage) { ShowFront(); }, ShowFrontBody());
}

void CLoginWnd::ShowFront() {
    if (browser_) {
        // The close and minimise buttons hide the browser control, so it has to be shown again
        // here. The focus then goes to the browser's own window, so that keys reach the page.
        browser_->SetVisible(true);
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

void CLoginWnd::BeginExit() {
    // The event handle doubles as the mark that an exit has begun, so a second Exit message
    // changes nothing.
    if (exitEvent_) return;  // under way already
    // An address from an earlier answer must not count: FinishExit should use only what the page
    // gives for this exit.
    if (bridge_) bridge_->ClearExitURL();
    ShowWindow(false);
    // The menu is only hidden; the next ShowTrayMenu or the destructor frees it.
    if (HWND menu = GetTrayMenuWindow(); menu && IsWindow(menu)) ::ShowWindow(menu, SW_HIDE);
    tray_.Remove();
    // Auto-reset and not signalled at first. The event and its monitor must exist before the page
    // is asked below: the page may answer within that call, and SignalExitEvent needs the event to
    // pass the answer on.
    exitEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    monitorExitWorker_.Start(Poster(), [this](NoMessage) { FinishExit(); }, MonitorExitBody(exitEvent_.Get()));
    if (bridge_) bridge_->NotifyGetExitUrl();
}

void CLoginWnd::FinishExit() {
    // The page's late answer and the monitor's time-out may both ask: the exit runs once.
    if (exitFinished_) return;
    exitFinished_ = true;
    if (agent_) agent_->Stop();
    // Before the quit message, while the bridge still holds the exit address.
    StartShopWithExitUrl();
    PostQuitMessage(0);
    DebugLog("[CLoginWnd] Exit End");
}

void CLoginWnd::AdvertLayout() {
    // The size is set first and the position only provisionally at 0,0; CenterOnWorkArea at the
    // end places the window by its new size.
    SetWindowPos(hwnd_, nullptr, 0, 0, 610, 500, SWP_NOZORDER);
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (adContainer_) {
        adContainer_->SetVisible(true);
        // "Img" is appended directly, so GetClientFolderW has to end in a backslash.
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

void CLoginWnd::Renavigate() {
    // Cleared before the checks: if it stayed set, OnPageNavigateError would ignore each later
    // failure and no further attempt would start.
    renavigatePending_ = false;
    if (!page_ || !agent_) return;
    // The address is asked of the agent anew for each attempt, not kept from the failed one.
    std::wstring url = agent_->GetPageUrl();
    DebugLog(L"[CLoginWnd] Navigate New URL: %s \n", url.c_str());
    page_->Navigate(url);
}

void CLoginWnd::OnCopyData(const COPYDATASTRUCT* data) {
    // The sender's data is valid only while WM_COPYDATA is being handled, so the text is taken out
    // at once. Empty text is not logged.
    std::wstring text = CopyDataText(data);
    if (!text.empty()) DebugLog(L"[CLoginWnd] %s \n", text.c_str());
}

void CLoginWnd::AccelerationStarted() {
    // Stopping the timer is not enough. If a page refresh is still running when the speed-up
    // starts, its OnRefreshDone calls StartMacInfoTimer afterwards, and this flag makes that call
    // return. Nothing in this class clears it again.
    accelerationStarted_ = true;
    macInfoTimer_.Stop();
}

void CLoginWnd::OnClick(const std::wstring& name) {
    if (name == L"closebtn") {
        // Closing only hides the window; the client runs on and the tray icon brings it back.
        if (browser_) browser_->SetVisible(false);
        ShowWindow(false);
    } else if (name == L"minbtn") {
        if (browser_) browser_->SetVisible(false);
        // Handled as if it came from the system menu: HandleMessage takes only SC_RESTORE for
        // itself and passes this on to the base class.
        PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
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
    switch (message) {
    case WM_COPYDATA:
        OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam for itself, so they are masked off: 0xF122
        // becomes 0xF120, which is SC_RESTORE. Restoring takes the route through ShowFront because
        // the minimise button hid the browser.
        if ((wParam & 0xFFF0) != SC_RESTORE) break;
        ShowAndBringForward();
        return 0;
    case ClientMsg::NotifyChangeLine:
        NotifyChangeLine(static_cast<int>(wParam));
        return 0;
    case ClientMsg::NotifySpeedFinish:
        if (bridge_) bridge_->NotifySpeedFinish();
        return 0;
    case PM_CURRENT_LINE:
        DebugLog("[CLoginWnd] IPCRecv CurrentLine: %d", static_cast<int>(wParam));
        OnCurrentLine(static_cast<int>(wParam));
        return 0;
    case PM_SPEED_STATUS:
        OnSpeedStatus(static_cast<int>(wParam));
        return 0;
    case PM_SPEED_INVALIDATE:
        if (bridge_) bridge_->NotifySpeedInvalidate();
        return 0;
    case ClientMsg::TrayCallback:
        // For a tray icon's callback lParam holds the mouse message: left button up shows the
        // window, right button up opens the menu.
        if (lParam == WM_LBUTTONUP) ShowAndBringForward();
        else if (lParam == WM_RBUTTONUP) ShowTrayMenu();
        return 0;
    case ClientMsg::Exit:
        BeginExit();
        return 0;
    case ClientMsg::Renavigate:
        Renavigate();
        return 0;
    case ClientMsg::MacInfo:
        if (bridge_) bridge_->NotifyMacInfo();
        return 0;
    case ClientMsg::StopMacInfoTimer:
        AccelerationStarted();
        return 0;
    case ClientMsg::ShowFront:
        ShowFront();
        return 0;
    case ClientMsg::OpenChat:
        OpenChat();
        return 0;
    case ClientMsg::QrCodeFinish:
        if (bridge_) bridge_->NotifyMakeQrCodeFinish(static_cast<int>(wParam));
        return 0;
    case ClientMsg::FinishExit:
        FinishExit();
        return 0;
    case ClientMsg::GameExit:
        ExitPubgNotify();
        return 0;
    case ClientMsg::StartShopExit:
        StartShopWithExitUrl();
        return 0;
    case ClientMsg::AdvertLayout:
        AdvertLayout();
        return 0;
    case ClientMsg::StartMacInfoTimer:
        StartMacInfoTimer();
        return 0;
    default:
        break;
    }
    // Messages without a case end here, and so do the system commands that broke out of the switch
    // above.
    return UIWindowBase::HandleMessage(message, wParam, lParam);
}
