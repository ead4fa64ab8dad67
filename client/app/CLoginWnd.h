// The client's main window: hosts the operator's page and its bridge, owns the agent, the
// tray icon and menu, the game watch and its workers, receives the plug-in's messages and
// runs the exit flow. Workers never touch it: their results reach its handlers on its thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "client/GameWatch.h"
#include "client/app/ILoginLogic.h"
#include "client/app/LoginWorkers.h"
#include "client/app/TrayIcon.h"
#include "client/app/UIWindowBase.h"
#include "client/bridge/IBridgeWindow.h"
#include "client/bridge/IIPCInterface.h"
#include "client/bridge/ISpeedAgent.h"
#include "client/bridge/PageHost.h"
#include "client/bridge/WebInvokeHandle.h"
#include "common/UniqueHandle.h"

class CTrayMenuWnd;

class IExitPubg {
public:
    virtual ~IExitPubg() = default;
    virtual void ExitPubgNotify() = 0;
};

inline constexpr UINT TrayIconId = 107;

class CLoginWnd final : public IIPCInterface, public UIWindowBase, public IExitPubg, public IBridgeWindow {
public:
    // `network`: where StartShop, the bridge and the agent read the machine's network record.
    explicit CLoginWnd(ILoginLogic* logic, NetworkSource network = SharedNetworkSource());
    ~CLoginWnd() override;

    const wchar_t* GetWindowClassName() const override;
    std::wstring SkinFile() const override { return L"LoginWnd.xml"; }
    void Notify(const QnUi::Event& event) override;

    // IIPCInterface (ChangeLine and GetWindowHandle also serve IBridgeWindow)
    void ChangeLine(int line) override;
    void RequestConnect() override;
    void OnCurrentLine(int value) override;
    void OnSpeedStatus(int status) override;
    void SendToPlugin(UINT message, WPARAM value) override;
    HWND GetWindowHandle() override { return hwnd_; }
    void SetPluginWindow(HWND plugin) override { pluginWindow_ = plugin; }

    // IExitPubg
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

    // `StartShop` with no address: the exit address the page gave.
    void StartShopWithExitUrl();

    // For tests: state the handlers keep.
    bool IsMacInfoTimerRunning() const { return macInfoTimer_.Running(); }
    bool IsLineChangePending() const { return lineChangePending_; }
    bool IsGameEnded() const { return gameEnded_; }
    bool IsTrayIconShown() const { return tray_.IsShown(); }
    HWND GetPluginWindow() const { return pluginWindow_; }
    HWND GetTrayMenuWindow() const;
    DWORD NextRenavigateWaitMs() const { return renavigateWaitMs_; }
    WebInvokeHandle* Bridge() const { return bridge_.get(); }
    IPageHost* PageHost() const { return page_.get(); }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Initialise();
    void OnClick(const std::wstring& name);
    void ShowAndBringForward();
    void ShowTrayMenu();
    void BeginExit();
    void FinishExit();
    void AdvertLayout();
    void OpenChat();
    void ShowFront();
    void NotifyChangeLine(int lineIndex);
    void OnCopyData(const COPYDATASTRUCT* data);
    void StartMacInfoTimer();
    void OnRefreshDone(const RefreshResult& result);
    void OnSpeedupDone(const SpeedupResult& result);
    void Renavigate();
    // From the first start command on, the page gets no more macinfo reports.
    void AccelerationStarted();
    void StartShopAddress(const std::string& address);
    bool PluginMode() const;

    ILoginLogic* logic_;
    NetworkSource network_;
    TrayIcon tray_;
    std::unique_ptr<CTrayMenuWnd> trayMenu_;
    HWND pluginWindow_ = nullptr;
    QnUi::BrowserControl* browser_ = nullptr;
    bool lineChangePending_ = false;
    bool accelerationStarted_ = false;
    std::unique_ptr<IPageHost> page_;
    std::unique_ptr<WebInvokeHandle> bridge_;
    std::unique_ptr<ISpeedAgent> agent_;
    UniqueHandle exitEvent_;
    bool exitFinished_ = false;
    GameWatch gameWatch_;
    bool gameEnded_ = false;
    QnUi::Control* adContainer_ = nullptr;
    // The destructor ends every run before it frees anything; the members stop again (at
    // once) when they go.
    Worker<> statWorker_{L"StatClientProc"};
    Worker<> showFrontWorker_{L"ShowFrontProc"};
    Worker<RefreshResult> refreshWorker_{L"RefreshPageProc"};
    Worker<SpeedupResult> speedupWorker_{L"SpeedupProc"};
    Worker<> renavigateWorker_{L"RenavigateProc"};
    Worker<> monitorExitWorker_{L"MonitorExitProc"};
    Worker<> macInfoTimer_{L"macinfo timer"};
    bool renavigatePending_ = false;
    DWORD renavigateWaitMs_;
    bool initialised_ = false;
};
