// The plug-in's domain without a window: the dialer supervision, the dialer's status channel,
// the account, the process-start watch, the version check and the notice, the adapters and
// the dialer's "config.ini", and the lines. It decides what the main window shows and hands
// that to its view as one state value; boxes and other window acts are view calls.
//
// Threads: it lives on the UI thread and everything it does runs there. Its workers, the
// status channel's and the account's reach it only through the poster it is given (the
// window's queue in the program, a test queue in tests), so every host call comes on that
// thread; nothing queued for a worker runs after the controller's end.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "common/Worker.h"
#include "plugin/core/app/Account.h"
#include "plugin/core/app/AppContext.h"
#include "plugin/core/app/PluginView.h"
#include "plugin/core/app/ProcessStartWatcher.h"
#include "plugin/core/dialer/DialerControl.h"
#include "plugin/core/dialer/IDialerHost.h"
#include "plugin/core/udp/DialerStatusChannel.h"
#include "plugin/log/DebugLog.h"
#include "plugin/netmaint/AdapterAddresses.h"
#include "plugin/netmaint/RemoteAccess.h"
#include "plugin/netmaint/RepairNetwork.h"
#include "plugin/web/VersionCheck.h"
#include "plugin/web/account/IAccountHost.h"

// What the program fixes and tests may change, of the domain.
struct PluginControllerOptions {
    VersionCheckTarget versionTarget;  // the web API of the version check and the exit report
    uint16_t udpPort = DialerStatusPort;
    std::wstring programFolder;        // "": the program file's folder
    const IpHelperApi* ipHelper = nullptr;       // null: the system's
    IRemoteAccess* remoteAccess = nullptr;       // null: the system's
    std::wstring noticeLinkOverride;   // tests: used instead of the version check's link when set
    // Tests: the account page (1 pay, 2 user centre) shown once the initialisation ends, as
    // its buttons would; the shipped layout has no button for the pay page. 0: none.
    int accountPageAtStart = 0;
};

using AccountFactory = std::function<std::unique_ptr<IAccount>(IAccountHost&)>;

// Ping colours by round-trip time: below 61 green, 61 to 119 yellow, 120 and up red.
ViewColour PingColour(int milliseconds);

// Section "APP_CFG" of `path`: "GW", "IP" and "MAC" of every record in turn, so the last one
// stays; nothing is written for an empty list.
void WriteDialerConfig(const std::wstring& path, const std::vector<AdapterAddress>& adapters);

class PluginController : public IDialerHost, public IDialerStatusHost, public IAccountHost, public IRepairHost {
public:
    PluginController(IPluginView& view, UiPoster poster, AppContext& context, PluginControllerOptions options,
                     const AccountFactory& makeAccount);
    ~PluginController() override;
    PluginController(const PluginController&) = delete;
    PluginController& operator=(const PluginController&) = delete;

    // The whole initialisation: folders, adapters, the version check (only the exit command
    // cuts it short: false, and the view is told to quit), then the account, the status
    // channel, the heartbeat and the process-start watch.
    bool Initialise();
    bool IsInitialised() const { return initialised_; }
    // The dialer's reports and the process-start watch end here (the window is going).
    void StopReports();

    // The client's requests.
    void ReportCurrentLine();
    void ReportSpeedState();
    void ChangeLineFromClient(WPARAM line);
    void Connect();
    // The tray's exit command: the exit report to the web API.
    void ReportExit();

    // PM_DIALER_STATUS on the UI thread: kind 1 state, 3 round-trip time; kind 2 texts come
    // through SetStatusText only.
    void SetStatusDisplay(WPARAM kind, LPARAM value);
    void SetStatusText(const std::wstring& text);

    // The user's acts on the main window.
    void SelectLine(int id);  // a line of the panel was checked
    void OnLineConfirm(WPARAM confirm);
    void ToggleLinePanel();
    void ShowAccountPage(int mode);
    void Logout();
    void OpenChat();
    void RepairNetwork();
    void OpenNotice();
    void ShowProcessNotice();
    void ShowReminder();

    // Read by tests.
    const PluginViewState& ViewState() const { return state_; }
    DialerControl& Dialer() { return dialer_; }
    const std::wstring& lineName() const { return lineName_; }
    const std::wstring& configPath() const { return configPath_; }

    // IDialerHost
    void ResetHeartbeatTimer() override;
    bool AccountHasTime() override;
    void ShowConnectingLook() override;
    void HideStopButton() override;
    void SetVpnInfoText(const std::wstring& text) override;
    void ResetDisplay() override;
    int CurrentLine() override;
    std::wstring ProgramFolder() override;
    void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override;

    // IDialerStatusHost
    void OnConnectionState(int value) override;
    void OnStatusText(const std::wstring& text) override;
    void OnRoundTrip(int milliseconds) override;
    uint32_t RemainingSeconds() override;

    // IAccountHost
    HWND ClientWindow() override;
    HWND MainWindow() override;
    void SendToClient(UINT message, WPARAM wParam, LPARAM lParam) override;
    int SpeedState() override;
    bool IsDialerRunning() override;
    void StartAcceleration() override;
    void StopAccelerationDetached() override;
    void SetRemainingTimeVisible(bool visible) override;
    void ShowUserPanel(const std::wstring& nickname, const std::wstring& pictureAddress) override;
    void HideUserPanel() override;

    // IRepairHost
    void StopDialerOnWorker() override;
    void ShowRepairResult(const std::wstring& text) override;

private:
    void SetUpFolders();
    void ReadAdapters();
    bool WaitForVersionCheck();  // false when the client's exit command came meanwhile
    void ShowCurrentLine();
    void Render() { view_.Render(state_); }

    IPluginView& view_;
    UiPoster poster_;
    AppContext& context_;
    PluginControllerOptions options_;
    DialerControl dialer_;
    DialerStatusChannel statusChannel_;
    std::unique_ptr<IAccount> account_;
    PluginViewState state_;
    std::vector<AdapterAddress> adapters_;
    std::wstring lineName_;
    std::wstring configPath_;
    std::wstring noticeLink_;
    ProcessStartWatcher processStartWatcher_;
    bool initialised_ = false;
    Worker<> versionCheck_{L"版本检测线程", 1000, LogWorkerEscape};
    Worker<> noticeOpener_{L"公告线程", 1000, LogWorkerEscape};
};
