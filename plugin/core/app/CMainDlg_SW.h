// The plug-in's application window, created hidden: it gathers the adapter data, writes the
// dialer's "config.ini", waits for the version check, starts the account, the status channel
// and the process-start watcher; it receives every message of the client and of the
// plug-in's own workers, maps button and line events to operations and shows the
// connection state the dialer reports.
//
// Threads: everything here runs on the UI thread. The dialer supervision and the account
// call their host interfaces on this thread (their Workers hand results here through the
// window's queue, dropped once the window is gone); the status channel still calls from its
// receiving thread and hands each change here through the kit's queued call.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QnUi/QnUi.h>

#include "common/UniqueHandle.h"
#include "common/Worker.h"
#include "plugin/log/DebugLog.h"
#include "plugin/core/app/Account.h"
#include "plugin/core/app/AppContext.h"
#include "plugin/core/app/ProcessStartWatcher.h"
#include "plugin/core/dialer/DialerControl.h"
#include "plugin/core/dialer/IDialerHost.h"
#include "plugin/core/udp/DialerStatusChannel.h"
#include "plugin/netmaint/AdapterAddresses.h"
#include "plugin/netmaint/RepairNetwork.h"
#include "plugin/ui/MsgBox.h"
#include "plugin/ui/MsgBoxXiufu.h"
#include "plugin/ui/ProcessBox.h"
#include "plugin/ui/TishiKuangBox.h"
#include "plugin/web/VersionCheck.h"
#include "plugin/web/account/AccountService.h"
#include "plugin/web/account/IAccountHost.h"

// What the program fixes and tests may change.
struct MainDlgOptions {
    VersionCheckTarget versionTarget;  // the web API of the version check and the exit report
    AccountServiceTarget accountTarget;  // the web API of the account window
    uint16_t udpPort = DialerStatusPort;
    std::wstring programFolder;        // "": the program file's folder
    const IpHelperApi* ipHelper = nullptr;       // null: the system's
    IRemoteAccess* remoteAccess = nullptr;       // null: the system's
    std::function<std::unique_ptr<IAccount>(IAccountHost&, std::shared_ptr<QnUi::Resources>)> makeAccount;  // null: LoginDlg
    std::wstring noticeLinkOverride;   // tests: used instead of the version check's link when set
    // Tests: the account page (1 pay, 2 user centre) shown once the initialisation ends, as
    // its buttons would; the shipped layout has no button for the pay page. 0: none.
    int accountPageAtStart = 0;
};

// The nineteen names the window keeps, in this order.
inline constexpr const wchar_t* CachedControlNames[] = {
    L"text_time", L"wnd_changeNet", L"text_connectInfo", L"text_speedInfo", L"text_vpnInfo", L"img_payinfo1",
    L"img_payinfo2", L"btn_changeNet", L"text_netchoose", L"btn_connect", L"win_connect", L"btn_stop", L"win_stop",
    L"text_ping", L"wnd_vpn_info", L"img_userface", L"btn_usercenter", L"win_userface", L"text_nickname"};

// Ping colours by round-trip time: below 61 green, 61 to 119 yellow, 120 and up red.
QnUi::Argb PingColour(int milliseconds);

// Section "APP_CFG" of `path`: "GW", "IP" and "MAC" of every record in turn, so the last one
// stays; nothing is written for an empty list.
void WriteDialerConfig(const std::wstring& path, const std::vector<AdapterAddress>& adapters);

class CMainDlg_SW : public QnUi::Window,
                    public QnUi::INotifyReceiver,
                    public IDialerHost,
                    public IDialerStatusHost,
                    public IAccountHost,
                    public IRepairHost {
public:
    static constexpr UINT TrayExitCommand = 6;

    CMainDlg_SW(std::shared_ptr<QnUi::Resources> resources, AppContext& context = TheAppContext(),
                MainDlgOptions options = {});
    ~CMainDlg_SW() override;

    const wchar_t* GetWindowClassName() const override { return L"QuellanMainDlg"; }

    // Creates the hidden top-level popup and builds the main layout. The caller then sends
    // WM_INITDIALOG, inside which the whole initialisation runs.
    bool CreateMainWindow(std::wstring* error = nullptr);

    // Initialisation finished (false while the version check holds it, or after an exit
    // request cut it short).
    bool IsInitialised() const { return initialised_; }
    int speedState() const { return dialer_.speedState(); }
    HANDLE dialerProcess() const { return dialer_.dialerProcess(); }
    const std::wstring& lineName() const { return lineName_; }
    const std::wstring& configPath() const { return configPath_; }
    QnUi::Control* Cached(const wchar_t* name) const;
    MsgBox& ConfirmationBox() { return msgBox_; }
    MsgBoxXiufu& RepairBox() { return xiufuBox_; }
    ProcessBox& ProcessNoticeBox() { return processBox_; }
    TishiKuangBox& ReminderBox() { return reminderBox_; }
    IAccount* Account() { return account_.get(); }
    DialerControl& Dialer() { return dialer_; }
    // Waits (bounded) until no line change is running.
    bool WaitForLineChange(DWORD timeoutMs);

    // PM_DIALER_STATUS on the UI thread: kind 1 state, 3 round-trip time; kind 2 texts come
    // through SetStatusText only.
    void SetStatusDisplay(WPARAM kind, LPARAM value);
    void SetStatusText(const std::wstring& text);

    // QnUi::INotifyReceiver
    void Notify(const QnUi::Event& event) override;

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

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void SetUpFolders();
    void ReadAdapters();
    void BeginInitialisation();
    void LogFolders();
    bool WaitForVersionCheck();  // false when the client's exit command came meanwhile
    void OnClose();
    void OnLineRadio(const QnUi::Event& event);
    void OnLineConfirm(WPARAM confirm);
    void OnChangeLineFromClient(WPARAM line);
    void RequestReconnect();
    void OpenNotice();
    void ShowProcessBox();
    void ShowReminder();
    void SetVisible(const wchar_t* name, bool visible);
    void SetAttr(const wchar_t* name, const wchar_t* attribute, const std::wstring& value);
    void SetCurrentLineLabel();
    void RunOnUi(std::function<void()> work);

    std::shared_ptr<QnUi::Resources> resources_;
    AppContext& context_;
    MainDlgOptions options_;
    DialerControl dialer_;
    DialerStatusChannel statusChannel_;
    std::unique_ptr<IAccount> account_;
    MsgBox msgBox_;
    MsgBoxXiufu xiufuBox_;
    TishiKuangBox reminderBox_;
    ProcessBox processBox_;
    std::map<std::wstring, QnUi::Control*> controlCache_;
    std::vector<AdapterAddress> adapters_;
    std::wstring lineName_;
    std::wstring configPath_;
    std::wstring noticeLink_;
    ProcessStartWatcher processStartWatcher_;
    bool initialised_ = false;
    Worker<> versionCheck_{L"版本检测线程", 1000, LogWorkerEscape};
    Worker<> noticeOpener_{L"公告线程", 1000, LogWorkerEscape};
};
