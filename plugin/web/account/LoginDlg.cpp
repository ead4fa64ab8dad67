/*
 * Drives the account window through QR sign-in, polling, heartbeat and logout. Clicks, timers and
 * page changes start workers from copies of the window's fields; each worker runs one blocking
 * exchange and delivers a result, which an Apply method puts into the fields, the controls and the
 * host. A QR on show starts the poll timer, a poll that finds an account shows it and starts a
 * heartbeat, and a heartbeat with status 2 leads to a logout. A start is skipped while the worker
 * of that kind is still running. CreateAccountWindow has to come first, because it fills the
 * control cache and the file paths that the rest relies on.
 */
#include "plugin/web/account/LoginDlg.h"

#include <functional>
#include <mutex>

#include "common/Contract.h"
#include "common/TextConvert.h"
#include "common/Contract.h"
#include "plugin/log/DebugLog.h"

// The times are read by other threads while the window's thread writes them; on 32-bit
// Windows only a lock-free 64-bit atomic keeps such a write from tearing.
static_assert(std::atomic<long long>::is_always_lock_free);

namespace {

// Plays the opening animation once the window has become visible.
constexpr UINT MsgOpenAnimation = WM_APP + 0x152;

long long SecondsSince1970() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-nanosecond steps from 1601; the subtracted constant is 1970 on that
    // scale. A value 10,000,000 above it gives 1.
    return static_cast<long long>((value.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

// The tests' seam: a failure injected before an exchange, on the worker.
void Probe(const AccountServiceTarget& target, const char* exchange) {
    // A throw here comes before the exchange and before Deliver, so the worker ends without a
    // result of its own.
    if (target.beforeExchange) target.beforeExchange(exchange);
}

}  // namespace

LoginDlg::LoginDlg(IAccountHost& host, std::shared_ptr<QnUi::Resources> resources, const RequestIdentity& identity,
                   AccountServiceTarget target, LoginDlgTimings timings)
    : host_(host),
      resources_(std::move(resources)),
      identity_(identity),
      target_(std::move(target)),
      timings_(timings) {}

LoginDlg::~LoginDlg() {
    // The workers go first (members declared last): none of their results is applied to a
    // window on its way out.
    StopWorkers();
    // Sends WM_NCDESTROY through HandleMessage while the members still exist, so StopWorkers runs
    // a second time from there.
    if (hwnd_) DestroyWindow(hwnd_);
}

void LoginDlg::StopWorkers() {
    qrWorker_.RequestStop();
    pollWorker_.RequestStop();
    heartbeatWorker_.RequestStop();
    logoutWorker_.RequestStop();
}

bool LoginDlg::CreateAccountWindow(HWND owner, std::wstring* error) {
    // Created without position or size; OnShowWindow centres it over the main window each time it
    // is shown.
    if (!Create(owner, L"", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0, 0, 0, 0)) {
        if (error) *error = L"the window could not be created";
        return false;
    }
    std::wstring why;
    if (!BuildLayout(resources_, L"LAYOUT:XML_LOGIN_DLG", &why)) {
        WriteDebugLog(L"账户窗口布局失败: %s", why.c_str());
        if (error) *error = why;
        DestroyWindow(hwnd_);
        return false;
    }
    AddNotifier(this);
    // Windows sends WM_INITDIALOG to dialogs only, so it is sent by hand. It must follow
    // BuildLayout, since OnInitDialog looks up the controls by name.
    SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
    return true;
}

// ---- messages ---------------------------------------------------------------------------

LRESULT LoginDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return 1;
    case WM_CLOSE:
        // Returning without the default handling keeps the window alive: closing only hides it,
        // and the heartbeat goes on.
        HideAccountWindow();
        return 0;
    case WM_SHOWWINDOW:
        OnShowWindow(wParam != FALSE);
        break;  // the kit keeps its own account of visibility
    case WM_TIMER:
        switch (wParam) {
        case TimerHide:
        case TimerPoll:
        case TimerHeartbeat:
        case TimerSlowDown:
            // Posted from outside, or a timer stopped since: not a tick of ours.
            if (ownTimers_.Accept(wParam, GetTickCount64())) OnTimer(wParam);
            // A refused tick is swallowed as well, so the base class does not see these four ids.
            return 0;
        }
        break;
    case MsgOpenAnimation:
        // The message was posted, and the window may have been hidden again before it arrived.
        if (IsWindowVisible(hwnd_)) AnimateShow(QnUi::Animation::GrowFromCentre, 200);
        return 0;
    case WM_NCDESTROY:
        StopWorkers();  // results that arrive now are dropped
        break;
    }
    return Window::HandleMessage(message, wParam, lParam);
}

void LoginDlg::Notify(const QnUi::Event& event) {
    if (event.kind == QnUi::EventKind::Click && event.sender) OnCommand(event.sender->GetName());
}

void LoginDlg::OnCommand(const std::wstring& name) {
    if (name == L"btn_close") {
        HideAccountWindow();
    } else if (name == L"btn_Qr") {
        StartQrLogin();
    } else if (name == L"btn_logout") {
        Logout();
    }
}

void LoginDlg::OnInitDialog() {
    // Looked up once and kept by name. Cached gives null for a name that is not in the map, and
    // the helpers below then do nothing.
    for (const wchar_t* name : {L"text_title", L"text_zhifutitle", L"text_zhifutishi", L"win_loginqr", L"img_qrWnd",
                                L"btn_Qr", L"win_userinfo", L"text_nickname", L"text_userduetime", L"text_vip",
                                L"img_userface"})
        controls_[name] = FindControl(name);

    const std::wstring folder = host_.ProgramFolder();
    // The workers get copies of files_; the three single paths serve the window's own loading and
    // deleting.
    files_ = AccountFiles::InFolder(folder);
    qrImagePath_ = files_.qrImagePath;
    avatarPath_ = files_.avatarPath;
    picturePath_ = files_.picturePath;

    // The downloads need the folder; the default pictures come from the program's resources
    // when the install folder lacks them.
    const std::wstring pictures = folder + L"\\imgtmp";
    // The result is ignored because the folder usually exists already.
    CreateDirectoryW(pictures.c_str(), nullptr);
    ProvideDefaultPicture(L"IMG:DEFUSER", pictures + L"\\defUser.png");
    ProvideDefaultPicture(L"IMG:MDEFUSER", pictures + L"\\MdefUser.png");

    downloadEvent_.Reset(OpenEventW(EVENT_ALL_ACCESS, FALSE, QrDownloadEventName));
    // Auto-reset and not signalled at first. A named event lasts only as long as some handle to it
    // is open, so the member keeps it there for the downloads to open by name.
    if (!downloadEvent_) downloadEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, QrDownloadEventName));

    // Beats begin when the window is set up, whether or not it has been shown or anyone has signed
    // in.
    SetTimerOnThread(TimerHeartbeat, timings_.heartbeatMs);
    // Counted from now on, a tick a second, without a timer waking this thread.
    countDown_.Start(GetTickCount64());
}

void LoginDlg::OnShowWindow(bool shown) {
    if (shown) {
        ClearPicture(L"img_qrWnd");
        if (auto* qr = Cached(L"img_qrWnd")) qr->SetAttribute(L"skin", L"");
        CenterWindow(host_.MainWindow());
        SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Posted, not called, because WM_SHOWWINDOW arrives before the window is actually visible.
        PostMessageW(hwnd_, MsgOpenAnimation, 0, 0);
    } else {
        KillTimerOnThread(TimerHide);
        KillTimerOnThread(TimerPoll);
        // Leaves the current heartbeat pace running for slowDownMs more, after which OnTimer
        // returns it to the normal period.
        SetTimerOnThread(TimerSlowDown, timings_.slowDownMs);
        // Removes the code just used, so that a later RequestQr does not take it for a fresh
        // download.
        DeleteFileW(qrImagePath_.c_str());
    }
}

void LoginDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case TimerHide:
        HideAccountWindow();
        break;
    case TimerPoll:
        StartPollWorker();
        break;
    case TimerHeartbeat:
        StartHeartbeat();
        break;
    case TimerSlowDown:
        // Stopped at its first tick, which makes a one-shot out of a periodic timer.
        KillTimerOnThread(TimerSlowDown);
        SetTimerOnThread(TimerHeartbeat, timings_.heartbeatMs);
        break;
    }
}

// What hiding does (polling ends, the fast heartbeat winds down, the QR file goes) also
// holds when the window was never shown, as when a sign-in finishes on a hidden pay page.
void LoginDlg::HideAccountWindow() {
    if (!hwnd_) return;
    if (IsWindowVisible(hwnd_))
        ShowWindow(false);  // WM_SHOWWINDOW does the rest
    else
        OnShowWindow(false);
}

// ---- pages and the QR --------------------------------------------------------------------

void LoginDlg::SetMode(int mode) {
    // Any other mode leaves the window as it is. Neither page shows the window itself; that is up
    // to the caller.
    if (mode == PayPage) {
        SetText(L"text_title", L"支付");
        SetVisible(L"win_loginqr", true);
        SetVisible(L"win_userinfo", false);
        StartQrLogin();
        // Setting a timer under an id already in use replaces it, so each switch to the pay page
        // gives the full hideMs again.
        SetTimerOnThread(TimerHide, timings_.hideMs);
    } else if (mode == UserCentrePage) {
        SetText(L"text_title", L"个人中心");
        SetVisible(L"win_loginqr", false);
        SetVisible(L"win_userinfo", true);
    }
}

void LoginDlg::StartQrLogin() {
    ClearPicture(L"img_qrWnd");
    if (auto* qr = Cached(L"img_qrWnd")) qr->SetAttribute(L"skin", L"");
    // The QR shown so far is gone: nothing is polled until the next one is.
    KillTimerOnThread(TimerPoll);
    // The picture and the poll timer are already cleared here, so the request still running will
    // show its code when its result is applied.
    if (qrWorker_.Running()) {
        WriteDebugLog(L"二维码请求进行中, 本次跳过");
        return;
    }
    // Has to happen here: ApplyQr overwrites the token only when the result carries one, and an
    // old token would otherwise survive a bad reply.
    token_.clear();
    // The worker gets copies of the target, identity and paths, because the window's thread may
    // change its own fields meanwhile. Only ApplyQr touches controls.
    qrWorker_.Start(Poster(), [this](QrResult result) { ApplyQr(result); },
                    [target = target_, id = identity_, files = files_](Worker<QrResult>::Context& context) {
                        Probe(target, "accessToken");
                        context.Deliver(RequestQr(target, id, files));
                    });
}

void LoginDlg::ApplyQr(const QrResult& result) {
    // Stored before the step is looked at, so even an incomplete reply may leave a token;
    // StartPollWorker also asks for a running poll timer.
    if (result.token) token_ = *result.token;
    auto showError = [this] {
        SetVisible(L"img_qrWnd", true);
        ClearPicture(L"img_qrWnd");
        if (auto* qr = Cached(L"img_qrWnd")) qr->SetAttribute(L"skin", L"skin_img404");
    };
    switch (result.step) {
    case QrStep::BadReply:
        showError();
        SetText(L"text_zhifutitle", L"获取二维码失败");
        SetText(L"text_zhifutishi", L"请检测网络连接状况");
        return;
    case QrStep::Refused:
        showError();
        return;
    case QrStep::Incomplete:
        // The picture stays empty, as StartQrLogin left it, and polling stays off.
        return;
    case QrStep::DownloadFailed:
        SetVisible(L"img_qrWnd", false);
        return;
    case QrStep::Ready:
        break;
    }
    // RequestQr has only checked that the file exists. One that does not load as an image ends
    // here, and no polling starts.
    if (!ShowPicture(L"img_qrWnd", qrImagePath_)) {
        SetVisible(L"img_qrWnd", false);
        WriteDebugLog(L"加载二维码失败...");
        return;
    }
    SetText(L"text_zhifutitle", L"微信支付");
    SetText(L"text_zhifutishi", L"请使用微信扫描二维码支付");
    SetVisible(L"img_qrWnd", true);
    WriteDebugLog(L"显示二维码...");
    // The one place that starts polling: StartQrLogin and hiding the window both stop it, so a
    // sign-in is asked about only while its code is on show.
    SetTimerOnThread(TimerPoll, timings_.pollMs);
}

// ---- checklogin --------------------------------------------------------------------------

void LoginDlg::StartPollWorker() {
    // Only a QR on show, with its token, has a sign-in to ask about.
    if (!ownTimers_.IsRunning(TimerPoll) || token_.empty()) return;
    // A poll can outlast several ticks, for one when it downloads the picture and pauses
    // afterwards. Skipping keeps two polls from deleting and writing the same picture files.
    if (pollWorker_.Running()) {
        WriteDebugLog(L"上次用户信息请求未完成, 本次跳过");
        return;
    }
    pollWorker_.Start(Poster(), [this](PollResult result) { ApplyPoll(result); },
                      [target = target_, token = token_, openid = openid_, files = files_](Worker<PollResult>::Context& context) {
                          Probe(target, "checklogin");
                          context.Deliver(PollCheckLogin(target, token, openid, files));
                      });
}

void LoginDlg::ApplyPoll(const PollResult& result) {
    const CheckLoginPlan& plan = result.plan;
    switch (plan.step) {
    case CheckLoginStep::KeepPolling:
    // Nothing is changed and the poll timer keeps running, so the next tick asks again.
    case CheckLoginStep::NoData:
        return;
    case CheckLoginStep::FinishedWithoutAccount:
        StartHeartbeat();
        // Hiding touches the hide, poll and slow-down timers but not this one, so the fast pace
        // set here holds until the slow-down timer fires.
        SetTimerOnThread(TimerHeartbeat, timings_.fastHeartbeatMs);
        HideAccountWindow();
        return;
    default:
        break;
    }
    // A field the plan lacks keeps its earlier value; it is not emptied.
    if (plan.openid) openid_ = *plan.openid;
    if (plan.nickname) nickname_ = *plan.nickname;
    if (plan.vipText) vipText_ = *plan.vipText;
    // The fields above are already updated, but the page and the poll timer stay as they are, so
    // polling goes on until there is an account to show.
    if (plan.step != CheckLoginStep::ShowAccount) return;  // no openid, or no picture yet

    // The round picture, else the downloaded one, else the default pictures.
    std::wstring shownPicture;
    // The downloaded picture stands in only when a round file exists but does not load. Without a
    // round file the default pictures are used at once.
    if (result.roundPictureMade) {
        if (ShowPicture(L"img_userface", avatarPath_))
            shownPicture = avatarPath_;
        else if (ShowPicture(L"img_userface", picturePath_))
            shownPicture = picturePath_;
    }
    if (shownPicture.empty()) {
        const std::wstring folder = host_.ProgramFolder();
        ShowPicture(L"img_userface", folder + L"\\imgtmp\\defUser.png");
        // The main window's panel gets a different default picture from the one this window shows.
        shownPicture = folder + L"\\imgtmp\\MdefUser.png";
    }

    WriteDebugLog(L"显示用户信息...");
    signedIn_.store(1);
    SetVisible(L"win_loginqr", false);
    SetVisible(L"win_userinfo", true);
    const std::wstring nickname = AnsiToWide(nickname_);
    SetText(L"text_nickname", L"昵称:" + nickname);
    SetText(L"text_userduetime", SignInExpiryText(AnsiToWide(vipText_)));
    // The host is given an address, not the loaded image, so the file has to stay in place for it
    // to load.
    host_.ShowUserPanel(nickname, L"file:" + shownPicture);

    StartHeartbeat();
    // Also ends polling, through the hidden branch of OnShowWindow, so the same account is not
    // applied again at the next tick.
    HideAccountWindow();
    SetTimerOnThread(TimerHeartbeat, timings_.fastHeartbeatMs);
}

// ---- heartbeat and logout ----------------------------------------------------------------

namespace {

// The logout request, on a worker; the client has heard already that acceleration ends.
LogoutStep LogoutExchange(const AccountServiceTarget& target, const RequestIdentity& id, const std::string& openid) {
    // Runs on the worker and uses only its arguments; the window's fields are cleared later, by
    // ApplySignOut.
    const LogoutStep step = PlanLogout(FetchLogout(target, openid, id));
    if (step == LogoutStep::Refused) WriteDebugLog(L"注销失败");
    return step;
}

}  // namespace

void LoginDlg::StartHeartbeat() {
    // A call from another thread is posted over and starts again from the top, so that
    // heartbeatWorker_ and the fields copied for it are used from the window's thread.
    if (hwnd_ && GetWindowThreadProcessId(hwnd_, nullptr) != GetCurrentThreadId()) {
        PostToWindowThread([this] { StartHeartbeat(); });
        return;
    }
    if (heartbeatWorker_.Running()) {
        WriteDebugLog(L"上次心跳未完成, 本次跳过");
        return;
    }
    heartbeatWorker_.Start(
        Poster(),
        [this](std::optional<QnttlReply> reply) {
            // A bad reply or a missing status counts as 0 here and goes on to ApplyHeartbeat. With
            // status 2 the reply's times are not applied.
            if (reply && reply->status.value_or(0) == 2) {
                // The session was taken elsewhere: the client hears it, then the logout follows.
                host_.SendToClient(PM_SESSION_REJECTED, 0, 0);
                // False, because the user did not ask for this logout: if one is already running,
                // it is skipped without a log line.
                StartLogout(false);
                return;
            }
            ApplyHeartbeat(reply);
        },
        [target = target_, id = identity_](Worker<std::optional<QnttlReply>>::Context& context) {
            Probe(target, "qnttl");
            context.Deliver(FetchHeartbeat(target, id));
        });
}

void LoginDlg::ApplyHeartbeat(const std::optional<QnttlReply>& reply) {
    // A snapshot of the times. The remaining seconds come from the countdown as it stands now, not
    // from the value last set.
    const AccountTimes current{ttl_.load(), hourttl_.load(), GetRemainingSeconds(), deadline_.load()};
    // PlanHeartbeat makes the decisions from plain values, and the rest of this method carries
    // them out.
    const HeartbeatPlan plan =
        PlanHeartbeat(reply, current, SecondsSince1970(), host_.SpeedState(), host_.IsDialerRunning());
    if (!plan.applies) return;
    if (plan.vipText) vipText_ = *plan.vipText;
    if (plan.timesChanged) {
        ttl_.store(plan.times.ttl);
        hourttl_.store(plan.times.hourttl);
        deadline_.store(plan.times.deadline);
        // Set together with the current clock, so that ticks already passed are not taken off the
        // new value.
        countDown_.Set(plan.times.remainingSeconds, GetTickCount64());
    }
    if (plan.showRemainingTime) host_.SetRemainingTimeVisible(true);
    if (plan.sendSpeedInvalidate) host_.SendToClient(PM_SPEED_INVALIDATE, 0, 0);
    if (plan.startDialer && !startingDialer_) {
        // StartDialer may wait in its error box, whose loop could run the next queued beat.
        startingDialer_ = true;
        // Set before the call and cleared after it; a beat that runs inside the call still applies
        // its times but does not start the dialer again.
        host_.StartAcceleration();
        startingDialer_ = false;
    }
    if (plan.stopDialer) host_.StopAccelerationDetached();
    // Uses vipText_ as updated above, or the earlier text when this reply brought none.
    if (plan.refreshExpiryLine) SetText(L"text_userduetime", HeartbeatExpiryText(AnsiToWide(vipText_)));
}

void LoginDlg::Logout() { StartLogout(true); }

void LoginDlg::StartLogout(bool sayWhenSkipped) {
    // Checked before the message goes out, so a repeated click does not tell the client again
    // while a logout is under way.
    if (logoutWorker_.Running()) {
        if (sayWhenSkipped) WriteDebugLog(L"注销进行中, 本次跳过");
        return;
    }
    // The client hears first that acceleration ends, then the request goes out.
    host_.SendToClient(PM_SPEED_INVALIDATE, 0, 0);
    // The openid is copied now, since ApplySignOut empties the field. Any step other than SignOut
    // leaves the account signed in and the window unchanged.
    logoutWorker_.Start(Poster(),
                        [this](LogoutStep step) {
                            if (step == LogoutStep::SignOut) ApplySignOut();
                        },
                        [target = target_, id = identity_, openid = openid_](Worker<LogoutStep>::Context& context) {
                            Probe(target, "logout");
                            context.Deliver(LogoutExchange(target, id, openid));
                        });
}

void LoginDlg::ApplySignOut() {
    WriteDebugLog(L"已注销");
    signedIn_.store(0);
    // The displayed seconds drop to zero at once, without waiting for a heartbeat to report it.
    countDown_.Set(0, GetTickCount64());
    deadline_.store(0);
    host_.SetRemainingTimeVisible(false);
    // Brings back the QR page but asks for no new code; SetMode or btn_Qr does that.
    SetVisible(L"win_loginqr", true);
    SetVisible(L"win_userinfo", false);
    ClearPicture(L"img_userface");
    SetText(L"text_nickname", L"");
    SetText(L"text_vip", L"");
    host_.HideUserPanel();
    // Returns at once, so the fields below are cleared without waiting for the dialer to end.
    host_.StopAccelerationDetached();
    nickname_.clear();
    openid_.clear();
    vipText_.clear();
    ttl_.store(0);
    hourttl_.store(0);
}

void LoginDlg::ResetHeartbeatTimer() {
    if (!hwnd_) return;
    if (GetWindowThreadProcessId(hwnd_, nullptr) == GetCurrentThreadId()) {
        // Setting the timer anew starts a full period from now and also ends a fast pace still in
        // force.
        SetTimerOnThread(TimerHeartbeat, timings_.heartbeatMs);
        return;
    }
    PostToWindowThread([this] { SetTimerOnThread(TimerHeartbeat, timings_.heartbeatMs); });
}

LoginDlg::AccountView LoginDlg::Account() const {
    // The window's thread changes these strings without a lock, so this has to be called on that
    // thread. The times are atomics because other threads do read them.
    return AccountView{openid_, nickname_, vipText_, token_};
}

// ---- controls and timers -----------------------------------------------------------------

void LoginDlg::ProvideDefaultPicture(const wchar_t* resource, const std::wstring& path) {
    // Whatever is already at the path is kept, so a picture that came with the installation wins
    // over the built-in one.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    std::string bytes;
    if (!resources_->ReadBytes(resource, bytes) || bytes.empty()) return;
    // CREATE_NEW fails if the file has appeared since the check above, so it is not overwritten.
    UniqueResource<FileHandleTraits> file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    const bool whole = WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    // Closed before the delete: the file was opened without sharing, and DeleteFileW would fail
    // while the handle is open.
    file.Reset();
    // A partly written file would pass the existence check at the next start and never be
    // replaced.
    if (!whole) DeleteFileW(path.c_str());
}

void LoginDlg::SetTimerOnThread(UINT_PTR id, UINT period) {
    // Noted only when Windows accepted the timer, because HandleMessage asks ownTimers_ whether a
    // tick is genuine.
    if (hwnd_ && ::SetTimer(hwnd_, id, period, nullptr)) ownTimers_.Started(id, period, GetTickCount64());
}

void LoginDlg::KillTimerOnThread(UINT_PTR id) {
    if (hwnd_) ::KillTimer(hwnd_, id);
    // KillTimer does not remove a WM_TIMER already in the queue; this note lets HandleMessage turn
    // such a late tick away.
    ownTimers_.Stopped(id);
}

QnUi::Control* LoginDlg::Cached(const wchar_t* name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

void LoginDlg::SetVisible(const wchar_t* name, bool visible) {
    if (auto* control = Cached(name)) control->SetAttribute(L"visible", visible ? L"1" : L"0");
}

void LoginDlg::SetText(const wchar_t* name, const std::wstring& text) {
    if (auto* control = Cached(name)) control->SetText(text);
}

void LoginDlg::ClearPicture(const wchar_t* name) {
    auto* control = Cached(name);
    // The class is checked first because the cast itself checks nothing, and a layout may use
    // another kind of control under that name.
    if (control && control->IsClass(L"Picture")) static_cast<QnUi::Picture*>(control)->ClearImage();
}

bool LoginDlg::ShowPicture(const wchar_t* name, const std::wstring& path) {
    auto image = resources_->GetImage(L"file:" + path);
    // The picture shown so far stays in place, and the caller chooses what to show instead.
    if (!image) return false;
    auto* control = Cached(name);
    if (control && control->IsClass(L"Picture")) static_cast<QnUi::Picture*>(control)->SetImage(image);
    // True means the image loaded, even when there is no Picture control to show it in.
    return true;
}
