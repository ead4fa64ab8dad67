// The plug-in's application window, created hidden: the view of the plug-in's controller and
// the endpoint of every message of the client and of the plug-in's own boxes. It builds the
// main layout, keeps its controls, shows the controller's state and its boxes, and turns
// messages and clicks into controller calls; the controller owns everything else.
//
// Threads: everything here runs on the UI thread; the controller's workers reach it through
// this window's queue (Poster()), which drops their work once the window is gone.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QnUi/QnUi.h>

#include "plugin/core/app/Account.h"
#include "plugin/core/app/AppContext.h"
#include "plugin/core/app/PluginController.h"
#include "plugin/core/app/PluginView.h"
#include "plugin/ui/MsgBox.h"
#include "plugin/ui/MsgBoxXiufu.h"
#include "plugin/ui/ProcessBox.h"
#include "plugin/ui/TishiKuangBox.h"
#include "plugin/web/account/AccountService.h"

// What the program fixes and tests may change: the controller's part, and the account.
struct MainDlgOptions : PluginControllerOptions {
    MainDlgOptions() {}  // not an aggregate: GCC 12 takes the aggregate's base for unset in copies
    AccountServiceTarget accountTarget;  // the web API of the account window
    std::function<std::unique_ptr<IAccount>(IAccountHost&, std::shared_ptr<QnUi::Resources>)> makeAccount;  // null: LoginDlg
};

// The nineteen names the window keeps, in this order.
inline constexpr const wchar_t* CachedControlNames[] = {
    L"text_time", L"wnd_changeNet", L"text_connectInfo", L"text_speedInfo", L"text_vpnInfo", L"img_payinfo1",
    L"img_payinfo2", L"btn_changeNet", L"text_netchoose", L"btn_connect", L"win_connect", L"btn_stop", L"win_stop",
    L"text_ping", L"wnd_vpn_info", L"img_userface", L"btn_usercenter", L"win_userface", L"text_nickname"};

class CMainDlg_SW : public QnUi::Window, public QnUi::INotifyReceiver, public IPluginView {
public:
    static constexpr UINT TrayExitCommand = 6;

    CMainDlg_SW(std::shared_ptr<QnUi::Resources> resources, AppContext& context = TheAppContext(),
                MainDlgOptions options = {});
    ~CMainDlg_SW() override;

    const wchar_t* GetWindowClassName() const override { return L"QuellanMainDlg"; }

    // Creates the hidden top-level popup and builds the main layout. The caller then sends
    // WM_INITDIALOG, inside which the whole initialisation runs.
    bool CreateMainWindow(std::wstring* error = nullptr);

    PluginController& Controller() { return *controller_; }
    QnUi::Control* Cached(const wchar_t* name) const;
    MsgBox& ConfirmationBox() { return msgBox_; }
    MsgBoxXiufu& RepairBox() { return xiufuBox_; }
    ProcessBox& ProcessNoticeBox() { return processBox_; }
    TishiKuangBox& ReminderBox() { return reminderBox_; }

    // QnUi::INotifyReceiver
    void Notify(const QnUi::Event& event) override;

    // IPluginView
    void Render(const PluginViewState& state) override;
    HWND Window() override { return hwnd_; }
    void TakePlace() override;
    void ShowLineConfirmBox(const std::wstring& lineName) override;
    void ShowRepairResult(const std::wstring& text) override;
    void ShowProcessBox() override;
    void ShowReminder() override;
    void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override;
    void Quit() override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnLineRadio(const QnUi::Event& event);
    void SetVisible(const wchar_t* name, bool visible);
    void SetAttr(const wchar_t* name, const wchar_t* attribute, const std::wstring& value);

    std::shared_ptr<QnUi::Resources> resources_;
    AppContext& context_;
    MsgBox msgBox_;
    MsgBoxXiufu xiufuBox_;
    TishiKuangBox reminderBox_;
    ProcessBox processBox_;
    std::map<std::wstring, QnUi::Control*> controlCache_;
    PluginViewState shown_;  // what the controls show of the controller's state
    std::unique_ptr<PluginController> controller_;
};
