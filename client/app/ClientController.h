// The client without its window: the agent, the page bridge's decisions, the game watch's
// reaction, the workers and the exit flow. It lives on the UI thread; workers hand their
// results back through its poster, and it shows what it decided through its view.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/GameWatch.h"
#include "client/app/ILoginLogic.h"
#include "client/app/ILoginView.h"
#include "client/app/LoginWorkers.h"
#include "client/bridge/IBridgeWindow.h"
#include "client/bridge/IIPCInterface.h"
#include "client/bridge/ISpeedAgent.h"
#include "client/bridge/NetworkSource.h"
#include "client/bridge/PageHost.h"
#include "client/bridge/WebInvokeHandle.h"
#include "common/UniqueHandle.h"
#include "common/Worker.h"

class IExitPubg {
public:
    virtual ~IExitPubg() = default;
    virtual void ExitPubgNotify() = 0;
};

// What a controller is made of besides its view and poster; the defaults are the program's.
struct ClientControllerSetup {
    ILoginLogic* logic = nullptr;
    // Where StartShop, the bridge and the agent read the machine's network record.
    NetworkSource network = SharedNetworkSource();
    // Null: the SpeedAgent with the logic's start argument, in the mode "ver.ini" gives.
    std::function<std::unique_ptr<ISpeedAgent>(IIPCInterface&)> makeAgent;
    ClientWorkerBodies bodies;
};

class ClientController final : public IIPCInterface, public IBridgeWindow, public IExitPubg {
public:
    // `view` outlives the controller; nothing of it is used before Start.
    ClientController(ILoginView& view, UiPoster poster, ClientControllerSetup setup = {});
    ~ClientController() override;
    ClientController(const ClientController&) = delete;
    ClientController& operator=(const ClientController&) = delete;

    // Once, when the window has its layout: `page` is null when the layout has no browser
    // control (then nothing navigates and the exit finishes on its time-out).
    void Start(std::unique_ptr<IPageHost> page);

    // The first part of the teardown, before the window takes its tray icon and menu away:
    // the macinfo timer and the game watch end, and no worker's result arrives any more.
    void BeginTeardown();
    // The page goes, detached first, while the bridge and the agent still exist (the page
    // holds window.external, which calls into the bridge).
    void ReleasePage();

    const LoginViewState& State() const { return state_; }

    // What the window's messages and clicks ask for.
    void Restore();                 // the second instance's restore, the tray icon's click
    void ShowFront();               // 3033
    void CloseClicked();
    void MinimiseClicked();
    void TrayMenuRequested();
    void RequestExit();             // 3029
    void FinishExit();              // 3036: the page answered, or the monitor timed out
    void Renavigate();              // 3030
    void NotifyMacInfo();           // 3031
    void AccelerationStarted();     // 3032; also the first start command
    void StartMacInfoTimer();       // the page refresh's last step
    void NotifyChangeLine(int lineIndex);  // 1000
    void NotifySpeedFinish();       // 1001
    void NotifySpeedInvalidate();   // 2026
    void NotifyQrCodeFinish(int value);    // 3035
    void ShowAdvertLayout();        // 3039
    void OnPluginText(const std::wstring& text);  // WM_COPYDATA
    // `StartShop` with no address: the exit address the page gave (3038).
    void StartShopWithExitUrl();

    // IIPCInterface (ChangeLine and GetWindowHandle also serve IBridgeWindow)
    void ChangeLine(int line) override;
    void RequestConnect() override;
    void OnCurrentLine(int value) override;
    void OnSpeedStatus(int status) override;
    void SendToPlugin(UINT message, WPARAM value) override;
    HWND GetWindowHandle() override { return view_.Handle(); }
    void SetPluginWindow(HWND plugin) override { pluginWindow_ = plugin; }

    // IExitPubg (3037)
    void ExitPubgNotify() override;

    // IBridgeWindow
    ISpeedAgent* GetAgent() override { return agent_.get(); }
    void SetLineChangePending(bool pending) override { lineChangePending_ = pending; }
    void ShowPageMessageBox(const std::wstring& text) override;
    void StartShop(const std::string& address) override;
    bool SignalExitEvent() override;
    bool TakeGameEnded() override;
    void StartSpeedupProc() override;
    void StartRefreshPageProc() override;
    void OnPageDocumentComplete(const std::string& url) override;
    void OnPageNavigateError(const std::string& url) override;

    // For tests: state the handlers keep.
    bool IsMacInfoTimerRunning() const { return macInfoTimer_.Running(); }
    bool IsLineChangePending() const { return lineChangePending_; }
    bool IsGameEnded() const { return gameEnded_; }
    HWND GetPluginWindow() const { return pluginWindow_; }
    DWORD NextRenavigateWaitMs() const { return renavigateWaitMs_; }
    WebInvokeHandle* Bridge() const { return bridge_.get(); }
    IPageHost* PageHost() const { return page_.get(); }

private:
    void Show(LoginViewState next);
    void StartShowFront();
    void OnRefreshDone(const RefreshResult& result);
    void OnSpeedupDone(const SpeedupResult& result);
    void StartShopAddress(const std::string& address);
    bool PluginMode() const;
    // The bridge while the page it talks to is there (null once the teardown freed the page).
    WebInvokeHandle* LiveBridge() const;

    ILoginView& view_;
    UiPoster poster_;
    ClientControllerSetup setup_;
    LoginViewState state_;
    bool started_ = false;
    HWND pluginWindow_ = nullptr;
    bool lineChangePending_ = false;
    bool accelerationStarted_ = false;
    bool gameEnded_ = false;
    bool renavigatePending_ = false;
    DWORD renavigateWaitMs_;
    std::unique_ptr<IPageHost> page_;
    std::unique_ptr<WebInvokeHandle> bridge_;
    std::unique_ptr<ISpeedAgent> agent_;
    UniqueHandle exitEvent_;
    bool exitFinished_ = false;
    GameWatch gameWatch_;
    // The destructor ends every run before it frees anything; the members stop again (at
    // once) when they go.
    Worker<> statWorker_{L"StatClientProc"};
    Worker<> showFrontWorker_{L"ShowFrontProc"};
    Worker<RefreshResult> refreshWorker_{L"RefreshPageProc"};
    Worker<SpeedupResult> speedupWorker_{L"SpeedupProc"};
    Worker<> renavigateWorker_{L"RenavigateProc"};
    Worker<> monitorExitWorker_{L"MonitorExitProc"};
    Worker<> macInfoTimer_{L"macinfo timer"};
};
