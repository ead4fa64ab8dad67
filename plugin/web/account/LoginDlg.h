// The plug-in's account window and the holder of the account: the QR login on its pay
// page, the user's picture, nickname and expiry on its user-centre page, the qnttl
// heartbeat whose remaining time starts and stops acceleration, the count-down and logout.
//
// Threads: the window, its controls, its timers and the account texts belong to the window's
// thread. Requests run on Workers that only fetch, download and decide, holding their own
// values; their results reach the window's thread through its queue, and only while the
// window is there. The 64-bit times (atomics, and
// the remaining seconds' clock) are written on the window's thread only, so the dialer and
// the UDP listener may read them from anywhere. A tick that finds its previous exchange
// still running skips.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QnUi/QnUi.h>

#include "common/UniqueHandle.h"
#include "common/Worker.h"
#include "plugin/log/DebugLog.h"
#include "plugin/web/RequestIdentity.h"
#include "plugin/web/account/AccountRules.h"
#include "plugin/web/account/AccountService.h"
#include "plugin/web/account/CountDownClock.h"
#include "plugin/web/account/IAccountHost.h"
#include "plugin/web/account/OwnTimers.h"

// Timer periods; the program uses the defaults, tests shorten them.
struct LoginDlgTimings {
    UINT hideMs = 300000;          // timer 50: the pay page hides itself
    UINT pollMs = 5000;            // timer 60: checklogin
    UINT heartbeatMs = 60000;      // timer 61
    UINT fastHeartbeatMs = 5000;   // timer 61 after a sign-in
    UINT slowDownMs = 90000;       // timer 62: back to the slow heartbeat after hiding
    UINT countDownMs = 1000;       // the count-down's period (CountDownClock)
};

class LoginDlg : public QnUi::Window, private QnUi::INotifyReceiver {
public:
    static constexpr UINT_PTR TimerHide = 50;
    static constexpr UINT_PTR TimerPoll = 60;
    static constexpr UINT_PTR TimerHeartbeat = 61;
    static constexpr UINT_PTR TimerSlowDown = 62;

    // Pages of SetMode.
    static constexpr int PayPage = 1;
    static constexpr int UserCentrePage = 2;

    // `identity` is read by every request (filled before the first one); `resources` must
    // hold "LAYOUT:XML_LOGIN_DLG" and what it names.
    LoginDlg(IAccountHost& host, std::shared_ptr<QnUi::Resources> resources,
             const RequestIdentity& identity = TheRequestIdentity(), AccountServiceTarget target = {},
             LoginDlgTimings timings = {});
    ~LoginDlg() override;

    const wchar_t* GetWindowClassName() const override { return L"QuellanLoginDlg"; }

    // Creates the window hidden, as a top-most pop-up owned by `owner`, builds its layout
    // and sends it WM_INITDIALOG. False (with the reason) when the layout cannot be built.
    bool CreateAccountWindow(HWND owner, std::wstring* error = nullptr);

    // Window's thread. 1: pay page (and a new QR), 2: user-centre page; others nothing.
    void SetMode(int mode);
    // Window's thread: clears the QR picture and requests a new QR (skipped while one is
    // being requested).
    void StartQrLogin();

    // Any thread.
    long long GetRemainingSeconds() const { return countDown_.Value(GetTickCount64()); }
    long long GetTtl() const { return ttl_.load(); }
    long long GetHourTtl() const { return hourttl_.load(); }
    long long GetDeadline() const { return deadline_.load(); }
    bool IsSignedIn() const { return signedIn_.load() != 0; }
    // The account may accelerate: hourttl or, failing that, ttl above zero.
    bool AccountHasTime() const { return hourttl_.load() > 0 || ttl_.load() > 0; }

    // Any thread (queued to the window's from others): one heartbeat worker now (skipped while one runs).
    void StartHeartbeat();
    // Any thread: timer 61 back to its slow period (queued from other threads).
    void ResetHeartbeatTimer();
    // Window's thread (the logout buttons): the logout request on a worker, then the local
    // sign-out on this window's thread when the server accepted it. Skipped while one runs.
    void Logout();

    // The account texts, on the window's thread (display texts in code page 936).
    struct AccountView {
        std::string openid, nickname, vipText, token;
    };
    AccountView Account() const;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:

    void Notify(const QnUi::Event& event) override;
    void OnInitDialog();
    void OnShowWindow(bool shown);
    void OnTimer(UINT_PTR id);
    void OnCommand(const std::wstring& controlName);
    void HideAccountWindow();

    // Results of the workers, applied on the window's thread.
    void ApplyQr(const QrResult& result);
    void ApplyPoll(const PollResult& result);
    void ApplyHeartbeat(const std::optional<QnttlReply>& reply);
    void ApplySignOut();

    void StartPollWorker();
    void StartLogout(bool sayWhenSkipped);
    void StopWorkers();
    // Writes the picture resource to `path` unless a file is there.
    void ProvideDefaultPicture(const wchar_t* resource, const std::wstring& path);
    void SetTimerOnThread(UINT_PTR id, UINT period);
    void KillTimerOnThread(UINT_PTR id);
    QnUi::Control* Cached(const wchar_t* name) const;
    void SetVisible(const wchar_t* name, bool visible);
    void SetText(const wchar_t* name, const std::wstring& text);
    void ClearPicture(const wchar_t* name);
    bool ShowPicture(const wchar_t* name, const std::wstring& path);

    // The account record, then the QR session and the window's files, in this order.
    std::string openid_;
    std::string nickname_;       // display encoding
    std::wstring picturePath_;   // "<program>\imgtmp\face.png"
    std::string vipText_;        // display encoding
    std::atomic<long long> ttl_{0};
    std::atomic<long long> hourttl_{0};
    std::string token_;
    std::atomic<int> signedIn_{0};
    std::atomic<long long> deadline_{0};
    std::wstring qrImagePath_;   // "<program>\imgtmp\loginqr.png"
    std::wstring avatarPath_;    // "<program>\imgtmp\userface.png"
    UniqueHandle downloadEvent_; // "EVENT_QR_DOWNRET_QUELLAN"
    std::map<std::wstring, QnUi::Control*> controls_;

    IAccountHost& host_;
    std::shared_ptr<QnUi::Resources> resources_;
    const RequestIdentity& identity_;
    AccountServiceTarget target_;
    LoginDlgTimings timings_;
    AccountFiles files_;
    bool startingDialer_ = false;
    OwnTimers ownTimers_;  // the timers this window runs: only their ticks count
    // The remaining seconds, down by one a second from the window's initialisation on.
    CountDownClock countDown_{timings_.countDownMs};

    // Last, so they go first. A request keeps only its own values and may outlive the window
    // (its result is then dropped); the window's end waits for none beyond a short bound.
    static constexpr DWORD RequestJoinMs = 200;
    Worker<QrResult> qrWorker_{L"二维码请求", RequestJoinMs, LogWorkerEscape};
    Worker<PollResult> pollWorker_{L"用户信息请求", RequestJoinMs, LogWorkerEscape};
    Worker<std::optional<QnttlReply>> heartbeatWorker_{L"心跳", RequestJoinMs, LogWorkerEscape};
    Worker<LogoutStep> logoutWorker_{L"注销", RequestJoinMs, LogWorkerEscape};
};
