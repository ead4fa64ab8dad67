// What the bridge and the agent see of the login window, recorded: the window's side of the
// bridge (IBridgeWindow), an agent that records its calls, a page host around the kit's
// script runner, and a real window that collects what is posted to it.
#pragma once

#include <QnUi/PageScript.h>

#include <string>
#include <vector>

#include "client/bridge/IBridgeWindow.h"
#include "client/bridge/IIPCInterface.h"
#include "client/bridge/ISpeedAgent.h"
#include "client/bridge/PageHost.h"
#include "client/bridge/SoundPlayer.h"

// A message-only window on the test's thread; Pump() collects what was posted to it.
class MessageSink {
public:
    MessageSink();
    ~MessageSink();
    HWND Handle() const { return hwnd_; }
    // Messages received so far (numbers only), after pumping for up to `ms`.
    const std::vector<UINT>& Pump(DWORD ms = 0);
    // Pumps until `message` has arrived `count` times in all, or `timeoutMs` passed.
    bool WaitFor(UINT message, int count = 1, DWORD timeoutMs = 5000);
    int CountOf(UINT message) const;
    void Clear() { received_.clear(); }

private:
    HWND hwnd_ = nullptr;
    std::vector<UINT> received_;
};

class RecordingAgent final : public ISpeedAgent {
public:
    std::vector<std::string> calls;
    void SetMode(int mode) override { calls.push_back("SetMode " + std::to_string(mode)); }
    void Start(const char* userId) override { calls.push_back(userId ? std::string("Start ") + userId : "Start none"); }
    void Stop() override { calls.push_back("Stop"); }
    bool StartGame(int game, int region) override {
        calls.push_back("StartGame " + std::to_string(game) + " " + std::to_string(region));
        return true;
    }
    bool ChangeLine(int line) override {
        calls.push_back("ChangeLine " + std::to_string(line));
        return true;
    }
    std::wstring GetPageUrl() override { return L""; }
    std::string GetChannel() override { return ""; }
    int GetMode() override { return 0; }
};

class RecordingBridgeWindow final : public IBridgeWindow {
public:
    explicit RecordingBridgeWindow(HWND hwnd, ISpeedAgent* agent) : hwnd_(hwnd), agent_(agent) {}
    std::vector<std::string> calls;
    std::vector<std::wstring> boxes;
    bool exitFlow = false;
    bool gameEnded = false;

    HWND GetWindowHandle() override { return hwnd_; }
    ISpeedAgent* GetAgent() override { return agent_; }
    void SetLineChangePending(bool pending) override { calls.push_back(pending ? "pending on" : "pending off"); }
    void ChangeLine(int line) override { calls.push_back("ChangeLine " + std::to_string(line)); }
    void ShowPageMessageBox(const std::wstring& text) override {
        calls.push_back("MessageBox");
        boxes.push_back(text);
    }
    void StartShop(const std::string& address) override { calls.push_back("StartShop " + address); }
    bool SignalExitEvent() override {
        calls.push_back("SignalExitEvent");
        return exitFlow;
    }
    bool TakeGameEnded() override {
        bool was = gameEnded;
        gameEnded = false;
        return was;
    }
    void StartSpeedupProc() override { calls.push_back("SpeedupProc"); }
    void StartRefreshPageProc() override { calls.push_back("RefreshPageProc"); }
    void OnPageDocumentComplete(const std::string& url) override { calls.push_back("DocumentComplete " + url); }
    void OnPageNavigateError(const std::string& url) override { calls.push_back("NavigateError " + url); }

private:
    HWND hwnd_;
    ISpeedAgent* agent_;
};

class RecordingSound final : public ISoundPlayer {
public:
    std::vector<std::wstring> played;
    bool PlayOnce(const std::wstring& path) override {
        played.push_back(path);
        return true;
    }
};

// A page host whose page window is a script runner the test loads directly.
class RunnerOnlyPageHost final : public IPageHost {
public:
    std::wstring topUrl;
    bool documentLoaded = true;
    QnUi::PageScriptRunner runner;
    QnUi::WebBrowserEventHandler* handler = nullptr;

    void SetEventHandler(QnUi::WebBrowserEventHandler* h) override { handler = h; }
    void SetAutoNavigation(bool) override {}
    bool Navigate(const std::wstring&) override { return false; }
    QnUi::IPageScript* GetPageWindow() override { return documentLoaded && runner.IsStarted() ? &runner : nullptr; }
    std::wstring TopDocumentUrl() const override { return topUrl; }
    QnUi::BrowserControl* Control() const override { return nullptr; }
    QnUi::PageScriptRunner* Runner() override { return &runner; }
};

// Milliseconds from the performance counter (finer than the tick count).
double NowMs();

// The window's side of the agent: messages to the plug-in window are posted to the window
// titled "Quellan加速器", looked up when none is kept, as the login window does.
class PostingIpc final : public IIPCInterface {
public:
    explicit PostingIpc(HWND hwnd) : hwnd_(hwnd) {}
    std::vector<std::string> calls;
    std::vector<double> ticks;  // when each call came, in milliseconds (performance counter)
    HWND plugin = nullptr;

    void ChangeLine(int) override {}
    void RequestConnect() override {}
    void OnCurrentLine(int) override {}
    void OnSpeedStatus(int) override {}
    void SendToPlugin(UINT message, WPARAM value) override;
    HWND GetWindowHandle() override { return hwnd_; }
    void SetPluginWindow(HWND h) override {
        calls.push_back(h ? "SetPluginWindow" : "ForgetPluginWindow");
        ticks.push_back(NowMs());
        plugin = h;
    }

private:
    HWND hwnd_;
};

// The operator page's script as it lies in peers/operator/page (UTF-8 file).
std::wstring OperatorPageScript();
std::wstring OperatorPageFolder();
