// The account window against the operator substitute, with a stand-in for the main window:
// QR stages, the user's picture, expiry texts, heartbeat decisions, logout, overlapping
// ticks and a service that is down or slow.
#include <windows.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "AccountTestSupport.h"
#include "common/TextConvert.h"
#include "common/Contract.h"
#include "plugin/web/account/LoginDlg.h"

namespace {

// The main window as the account window sees it. Records what it is asked and on which
// thread; a start makes the dialer "run".
class RecordingHost : public IAccountHost {
public:
    // Stored in order of arrival, so a test can check the sequence as well as the sending thread.
    struct Sent {
        UINT message;
        DWORD thread;
    };

    // The constructing thread counts as the UI thread, so the host has to be made on the thread
    // that creates the window and handles its messages.
    explicit RecordingHost(std::wstring folder) : folder_(std::move(folder)), uiThread_(GetCurrentThreadId()) {}

    HWND ClientWindow() override { return nullptr; }
    HWND MainWindow() override { return nullptr; }
    // Unlike the start, stop and panel calls, this one does not count a foreign thread. It notes
    // the thread id under the lock and leaves the judgement to the test.
    void SendToClient(UINT message, WPARAM, LPARAM) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back({message, GetCurrentThreadId()});
    }
    // The comma operator runs the thread check first and then yields the second operand as the
    // result.
    int SpeedState() override { return OnUi(), speedState.load(); }
    bool IsDialerRunning() override { return OnUi(), dialerRunning.load(); }
    // Leaves speedState alone. A test that needs the accelerated state sets it to 2 itself, as the
    // dialer would report it some time after the start.
    void StartAcceleration() override {
        OnUi();
        ++starts;
        dialerRunning = true;
    }
    void StopAccelerationDetached() override {
        OnUi();
        ++stops;
        dialerRunning = false;
    }
    void SetRemainingTimeVisible(bool visible) override {
        OnUi();
        remainingVisible = visible ? 1 : 0;
    }
    void ShowUserPanel(const std::wstring& nickname, const std::wstring& picture) override {
        OnUi();
        panelShown = true;
        panelNickname = nickname;
        panelPicture = picture;
    }
    void HideUserPanel() override {
        OnUi();
        panelShown = false;
        ++panelHides;
    }
    std::wstring ProgramFolder() override { return folder_; }

    std::vector<Sent> SentMessages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    size_t CountSent(UINT message) {
        size_t n = 0;
        for (const Sent& s : SentMessages()) n += s.message == message;
        return n;
    }

    std::atomic<int> speedState{0};
    std::atomic<bool> dialerRunning{false};
    // remainingVisible has three states: -1 until the first call, then 0 for hidden or 1 for
    // shown. A test can thus tell "was not asked" from "was asked to hide".
    std::atomic<int> starts{0}, stops{0}, remainingVisible{-1}, panelHides{0};
    std::atomic<int> offThreadCalls{0};
    bool panelShown = false;
    std::wstring panelNickname, panelPicture;

private:
    void OnUi() {
        // Counts instead of failing on the spot; TearDown turns a count above zero into a failure.
        // The count lives with the host, so TearDown sees that of the test's last host, and
        // HeartbeatDecisions reads it after each of its cases.
        if (GetCurrentThreadId() != uiThread_) ++offThreadCalls;
    }
    std::wstring folder_;
    DWORD uiThread_;
    std::mutex mutex_;
    std::vector<Sent> sent_;
};

// The timings not set here keep their defaults, so a test that wants a beat soon calls
// StartHeartbeat or scripts a login stage that starts the heartbeat.
LoginDlgTimings FastTimings() {
    LoginDlgTimings t;
    t.pollMs = 300;
    t.fastHeartbeatMs = 400;
    return t;
}

// SetUp prepares identity, skin and host but no window, so that a test can still replace the
// identity, the host or the target before it calls Make. The helpers that look at controls or open
// the pay page go through dlg and hold only between Make and dlg.reset().
class LoginDlgTest : public testing::Test {
protected:
    void SetUp() override {
        id = UniqueIdentity();
        resources = QnUi::Resources::FromFolder(ACCOUNT_TEST_ASSETS);
        ASSERT_TRUE(resources);
        std::wstring error;
        ASSERT_TRUE(resources->LoadDefinitions(L"UIDEF:XML_INIT", &error)) << WideToUtf8(error);
        host = std::make_unique<RecordingHost>(program.Path());
    }
    void TearDown() override {
        // The window was built on *host, so it has to go before the host does and before the count
        // is read. The host is null when SetUp stopped at one of its assertions.
        dlg.reset();
        if (host) {
            EXPECT_EQ(host->offThreadCalls.load(), 0) << "the main window was reached from a worker";
        }
    }

    LoginDlg& Make(LoginDlgTimings timings = FastTimings(), AccountServiceTarget target = TestTarget()) {
        // make_unique builds the new window before the assignment destroys the old one, so the two
        // would exist together for a moment. Tests that make several windows therefore call
        // dlg.reset() first, which also ends the old window before its host is replaced.
        dlg = std::make_unique<LoginDlg>(*host, resources, id, target, timings);
        std::wstring error;
        EXPECT_TRUE(dlg->CreateAccountWindow(nullptr, &error)) << WideToUtf8(error);
        return *dlg;
    }

    QnUi::Control* Find(const wchar_t* name) { return dlg->FindControl(name); }
    std::wstring Text(const wchar_t* name) {
        auto* c = Find(name);
        return c ? c->GetText() : L"<none>";
    }
    bool Visible(const wchar_t* name) {
        auto* c = Find(name);
        return c && c->IsVisible();
    }
    // Gives -1 for a missing control or one of another class, 0 for a picture control without an
    // image, and otherwise the image's width. The class has to be tested before the static_cast,
    // which is not valid for a control of another type.
    int PictureWidth(const wchar_t* name) {
        auto* c = Find(name);
        if (!c || !c->IsClass(L"Picture")) return -1;
        const auto& image = static_cast<QnUi::Picture*>(c)->GetImage();
        return image ? image->Width() : 0;
    }

    // The closing ampersand ends the value. Without it a user id would also match a longer one
    // that begins with it, such as the same id with "-3" appended.
    size_t Beats() { return CountRequests("qnttl", "uid=" + id.userId + "&"); }
    // An empty token makes this "token=&", which is not tied to one identity. A count for it means
    // something only against an earlier reading.
    size_t Polls(const std::string& token) { return CountRequests("checklogin", "token=" + token + "&"); }
    // Heartbeats of this identity get no usable reply, so only the QR login acts.
    void MuteHeartbeat() {
        // A count of 0 keeps the fault in place for all matching requests. They still appear in
        // the log by their target, so Beats() goes on counting them.
        Control("fault?match=" + UrlEncode("uid=" + id.userId + "&") + "&kind=malformed&count=0");
    }
    void ScriptLogin(const std::string& settings) {
        // Keyed by mac because the token is not known until the QR has been fetched; the script
        // can therefore be in place before the first poll.
        Control("checklogin?mac=" + UrlEncode(id.mac) + "&" + settings);
    }
    // Opens the pay page and waits for the QR; returns the token.
    std::string ShowQr() {
        dlg->SetMode(LoginDlg::PayPage);
        // This text is the signal that the QR is complete: visibility and width are checked right
        // after it, without another wait.
        EXPECT_TRUE(PumpUntil([&] { return Text(L"text_zhifutishi") == L"请使用微信扫描二维码支付"; }, 15000));
        EXPECT_TRUE(Visible(L"img_qrWnd"));
        EXPECT_EQ(PictureWidth(L"img_qrWnd"), 188);
        return dlg->Account().token;
    }
    // The scripts have to be set before ShowQr, since the first poll can follow the QR within one
    // poll period and would otherwise get an unscripted reply.
    void SignIn(const std::string& openid) {
        MuteHeartbeat();
        // The date is already encoded, with a plus for the space and %3A for the colons, so the
        // window shows it as 2030-12-31 23:59:59.
        ScriptLogin("stage=1&face=1&vip=2030-12-31+23%3A59%3A59&openid=" + UrlEncode(openid));
        ShowQr();
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // a signed-in user.
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsSignedIn(); }, 15000));
    }

    RequestIdentity id;
    ProgramFolderFixture program;
    std::shared_ptr<QnUi::Resources> resources;
    std::unique_ptr<RecordingHost> host;
    std::unique_ptr<LoginDlg> dlg;
};

long long Now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER v{{ft.dwLowDateTime, ft.dwHighDateTime}};
    // A FILETIME counts steps of 100 ns from 1601. The subtraction moves the start to 1970 and the
    // division leaves whole seconds, rounded down: 25,000,000 steps after the start of 1970 give
    // 2.
    return static_cast<long long>((v.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

}  // namespace

TEST_F(LoginDlgTest, PagesOfSetMode) {
    Make();
    MuteHeartbeat();
    dlg->SetMode(LoginDlg::UserCentrePage);
    EXPECT_EQ(Text(L"text_title"), L"个人中心");
    EXPECT_FALSE(Visible(L"win_loginqr"));
    EXPECT_TRUE(Visible(L"win_userinfo"));
    ScriptLogin("stage=wait");
    ShowQr();
    EXPECT_EQ(Text(L"text_title"), L"支付");
    EXPECT_TRUE(Visible(L"win_loginqr"));
    EXPECT_FALSE(Visible(L"win_userinfo"));
    EXPECT_EQ(Text(L"text_zhifutitle"), L"微信支付");
    dlg->SetMode(3);  // nothing
    EXPECT_EQ(Text(L"text_title"), L"支付");
}

TEST_F(LoginDlgTest, ProvidesItsPictureFolder) {
    ScratchFolder bare(L"account-bare");
    std::wstring folder = bare.Path();
    // Relies on the scratch path ending in a separator. The host gets the folder without one, the
    // same form that ProgramFolderFixture::Path returns.
    folder.pop_back();
    host = std::make_unique<RecordingHost>(folder);
    Make();
    for (const wchar_t* name : {L"defUser.png", L"MdefUser.png"}) {
        const std::string made = ReadFileBytes(folder + L"\\imgtmp\\" + name);
        // The hex escape ends before the P, which is no hex digit, so the literal is the four
        // bytes that open a PNG file.
        EXPECT_EQ(made.substr(0, 4), "\x89PNG") << WideToUtf8(name);
        EXPECT_EQ(made, ReadFileBytes(std::wstring(ACCOUNT_TEST_ASSETS) + L"\\imgtmp\\" + name));
    }
    // A picture the install folder carries is kept as it is.
    dlg.reset();
    ASSERT_TRUE(WriteFileBytes(folder + L"\\imgtmp\\defUser.png", "own"));
    Make();
    EXPECT_EQ(ReadFileBytes(folder + L"\\imgtmp\\defUser.png"), "own");
    // bare is local and goes at the end of this body, before TearDown runs, so the window that
    // uses the folder has to be gone by then.
    dlg.reset();
}

TEST_F(LoginDlgTest, NotYetKeepsPolling) {
    Make();
    MuteHeartbeat();
    ScriptLogin("stage=wait");
    const std::string token = ShowQr();
    ASSERT_FALSE(token.empty());
    // Three polls under the same token show that a "wait" reply neither ends the polling nor
    // replaces the QR with a new one.
    EXPECT_TRUE(PumpUntil([&] { return Polls(token) >= 3; }, 10000));
    EXPECT_FALSE(dlg->IsSignedIn());
    EXPECT_TRUE(Visible(L"win_loginqr"));
    EXPECT_EQ(host->starts.load(), 0);
    EXPECT_FALSE(host->panelShown);
}

TEST_F(LoginDlgTest, StageTwoStartsTheFastHeartbeat) {
    Make();
    // The heartbeat is not muted here: without a usable reply no beat could start the dialer,
    // which the end of the test expects.
    ScriptLogin("stage=2");
    const std::string token = ShowQr();
    // At once, then every fastHeartbeatMs instead of every 60 s.
    EXPECT_TRUE(PumpUntil([&] { return Beats() >= 3; }, 10000));
    EXPECT_FALSE(dlg->IsSignedIn());
    // Polling stopped with the stage-2 reply (the window did not have to be hidden first).
    EXPECT_LE(Polls(token), 2u);
    // The default account has time: one start, however many beats found it idle before.
    EXPECT_EQ(host->starts.load(), 1);
}

TEST_F(LoginDlgTest, StageOneWithFaceFillsBothWindowsAndStartsTheHeartbeat) {
    Make();
    const std::string openid = "oid-" + id.mac;
    SignIn(openid);
    EXPECT_TRUE(PumpUntil([&] { return Beats() >= 1; }, 5000));
    EXPECT_EQ(dlg->Account().openid, openid);
    EXPECT_EQ(Text(L"text_nickname"), L"昵称:测试用户");
    EXPECT_EQ(Text(L"text_userduetime"), L"到期:2030-12-31 23:59:59");
    EXPECT_FALSE(Visible(L"win_loginqr"));
    EXPECT_TRUE(Visible(L"win_userinfo"));
    EXPECT_EQ(PictureWidth(L"img_userface"), 120);  // the round picture of the 120 x 100 face
    EXPECT_TRUE(FileExists(program.Files().avatarPath));
    EXPECT_TRUE(host->panelShown);
    EXPECT_EQ(host->panelNickname, L"测试用户");
    EXPECT_EQ(host->panelPicture, L"file:" + program.Files().avatarPath);
    // Neither the token nor the openid reach the log.
    const std::string log = ReadJslog();
    // By now the window has polled with the token and stored the openid, so both had their chance
    // to be written to the log.
    EXPECT_EQ(log.find(openid), std::string::npos);
    EXPECT_EQ(log.find(dlg->Account().token), std::string::npos);
}

TEST_F(LoginDlgTest, ExpiredAccountText) {
    Make();
    MuteHeartbeat();
    ScriptLogin("stage=1&face=1&vip=");
    ShowQr();
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsSignedIn(); }, 15000));
    EXPECT_EQ(Text(L"text_userduetime"), L"已过期");
}

TEST_F(LoginDlgTest, StageOneWithoutFaceStoresTheAccountAndKeepsPolling) {
    Make();
    MuteHeartbeat();
    const std::string openid = "oid-nf-" + id.mac;
    ScriptLogin("stage=1&face=0&openid=" + UrlEncode(openid));
    const std::string token = ShowQr();
    EXPECT_TRUE(PumpUntil([&] { return Polls(token) >= 3; }, 10000));
    // A poll can be counted before its reply has been handled, so the pause lets that reply reach
    // the window before the account is read.
    PumpFor(300);
    EXPECT_EQ(dlg->Account().openid, openid);
    EXPECT_FALSE(dlg->IsSignedIn());
    EXPECT_TRUE(Visible(L"win_loginqr"));
    EXPECT_FALSE(host->panelShown);
}

TEST_F(LoginDlgTest, PictureThatFailsShowsTheDefaultPictures) {
    for (const char* face : {"404", "broken"}) {
        SCOPED_TRACE(face);
        id = UniqueIdentity();
        // The suffix makes the two passes differ by mac whatever the identity holds, so the second
        // does not meet the login script of the first.
        id.mac += std::string("-") + face;
        host = std::make_unique<RecordingHost>(program.Path());
        Make();
        MuteHeartbeat();
        ScriptLogin(std::string("stage=1&face=") + face + "&openid=o-pf");
        ShowQr();
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsSignedIn(); }, 15000));
        // The width tells which picture is shown: 100 for the default one, against 120 for a face
        // that was downloaded.
        EXPECT_EQ(PictureWidth(L"img_userface"), 100);  // defUser.png
        EXPECT_EQ(host->panelPicture, L"file:" + program.Path() + L"\\imgtmp\\MdefUser.png");
        EXPECT_FALSE(FileExists(program.Files().avatarPath));
        EXPECT_EQ(Text(L"text_nickname"), L"昵称:测试用户");
        dlg.reset();
    }
}

TEST_F(LoginDlgTest, QrThatCannotBeHad) {
    struct Case {
        const char* name;
        std::string accessToken;  // accesstoken settings for this mac
        bool errorPicture;        // skin_img404 shown, else the QR area hidden
        const wchar_t* title;     // text_zhifutitle afterwards
        const wchar_t* log;
    } cases[] = {
        {"refused", "status=0", true, L"", L"登陆请求失败"},
        {"picture missing", "qr=404", false, L"", L"下载二维码失败..."},
        {"not a picture", "qr=broken", false, L"", L"加载二维码失败..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        id = UniqueIdentity();
        // The difference of the two addresses is the row's index, so the macs end in -0, -1 and
        // -2. It needs c to be a reference, as a copy would have an address outside the array.
        id.mac += "-" + std::to_string(&c - cases);
        host = std::make_unique<RecordingHost>(program.Path());
        Make();
        MuteHeartbeat();
        Control("accesstoken?mac=" + UrlEncode(id.mac) + "&" + c.accessToken);
        dlg->SetMode(LoginDlg::PayPage);
        ASSERT_TRUE(PumpUntil([&] { return CountRequests("accessToken", "mac=" + id.mac + "&") == 1; }, 5000));
        // The error picture is set as the control's skin and not as its image. It is therefore
        // looked for through GetSkin(), while PictureWidth stays 0 in all three rows.
        if (c.errorPicture) {
            EXPECT_TRUE(PumpUntil([&] { return Visible(L"img_qrWnd") && Find(L"img_qrWnd")->GetSkin().image; }, 5000));
        }
        // The result is dropped because the same condition is expected after the pause, which
        // gives the controls time to reach their final state.
        PumpUntil([&] { return JslogContains(c.log); }, 5000);
        PumpFor(300);
        EXPECT_TRUE(JslogContains(c.log));
        EXPECT_EQ(Visible(L"img_qrWnd"), c.errorPicture);
        EXPECT_EQ(PictureWidth(L"img_qrWnd"), 0);
        EXPECT_EQ(Text(L"text_zhifutitle"), c.title);
        // No QR shown: nothing is polled.
        PumpFor(700);
        // The 700 ms before this cover two poll periods of 300 ms. An empty token would search for
        // "token=&", which could take in polls of other tests, so "@none@" is searched for
        // instead.
        EXPECT_EQ(CountRequests("checklogin", dlg->Account().token.empty() ? "@none@" : "token=" + dlg->Account().token + "&"), 0u);
        dlg.reset();
    }
}

TEST_F(LoginDlgTest, HeartbeatDecisions) {
    struct Case {
        const char* name;
        std::string account;  // qnttl settings for this uid
        int speedState;
        long long remaining;  // after the beat (the count-down is slow here)
        int starts, stops;
        bool invalidate;
        // What the host was last told about the remaining time; -1 expects that it was not told
        // anything.
        int remainingVisible;
        const wchar_t* expiry;
    };
    // Where ttl or hourttl is a number other than zero, it becomes the remaining time. An hourttl
    // of 2 or -4 also brings the invalidate message and 3 does not, so the limit lies between 2
    // and 3. At -4 the dialer is still started; at 0 while accelerating it is stopped. The last
    // row has no numeric ttl, and its hourttl of 9 then changes nothing.
    const Case cases[] = {
        {"ttl 3600", "ttl=3600&hourttl=0&vip=2030-01-02", 0, 3600, 1, 0, false, 1, L"VIP到期:2030-01-02"},
        {"hourttl 2", "ttl=0&hourttl=2&vip=x", 0, 2, 1, 0, true, 1, L"VIP到期:x"},
        {"hourttl 3", "ttl=0&hourttl=3&vip=x", 0, 3, 1, 0, false, 1, L"VIP到期:x"},
        {"hourttl negative", "ttl=0&hourttl=-4&vip=x", 0, -4, 1, 0, true, 1, L"VIP到期:x"},
        {"hourttl 0 accelerating", "ttl=0&hourttl=0&vip=x", 2, 0, 0, 1, false, -1, L"VIP到期:x"},
        {"ttl while accelerating", "ttl=50&hourttl=0&vip=", 2, 50, 0, 0, false, 1, L"VIP已过期"},
        {"no ttl", "ttl=none&hourttl=9&vip=x", 0, 0, 0, 0, false, -1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        id = UniqueIdentity();
        // The account settings are looked up by uid, so here the suffix goes on the user id and
        // not on the mac.
        id.userId += "-" + std::to_string(&c - cases);
        host = std::make_unique<RecordingHost>(program.Path());
        host->speedState = c.speedState;
        LoginDlgTimings timings;  // no beats of its own
        Make(timings);
        Control("account?uid=" + UrlEncode(id.userId) + "&" + c.account);
        const long long before = Now();
        dlg->StartHeartbeat();
        ASSERT_TRUE(PumpUntil([&] { return Beats() >= 1; }, 5000));
        // This can end at once for a row that expects an untouched host, such as the last one. The
        // pause after it gives an unwanted start, stop or message time to show up.
        PumpUntil([&] { return Text(L"text_userduetime") == c.expiry && host->starts == c.starts; }, 3000);
        PumpFor(200);
        EXPECT_EQ(Text(L"text_userduetime"), c.expiry);
        EXPECT_EQ(host->starts.load(), c.starts);
        EXPECT_EQ(host->stops.load(), c.stops);
        EXPECT_EQ(host->CountSent(PM_SPEED_INVALIDATE), c.invalidate ? 1u : 0u);
        EXPECT_EQ(host->remainingVisible.load(), c.remainingVisible);
        const long long remaining = dlg->GetRemainingSeconds();
        EXPECT_LE(remaining, c.remaining);
        // Allows two seconds of count-down since the beat: 3600 may read 3598 to 3600, and -4 may
        // read -6 to -4. An expected 0 has to be exactly 0.
        EXPECT_GE(remaining, c.remaining == 0 ? 0 : c.remaining - 2);
        if (c.remaining != 0) {
            // The deadline is the moment of the beat plus the remaining time. That moment lies
            // between the clock read before the request and the clock read now, which gives the
            // two bounds.
            EXPECT_GE(dlg->GetDeadline(), before + c.remaining);
            EXPECT_LE(dlg->GetDeadline(), Now() + c.remaining);
        }
        dlg.reset();
        EXPECT_EQ(host->offThreadCalls.load(), 0);
    }
}

TEST_F(LoginDlgTest, CountDownFromTheLastBeat) {
    LoginDlgTimings timings;
    timings.countDownMs = 100;
    Make(timings);
    Control("account?uid=" + UrlEncode(id.userId) + "&ttl=3600&hourttl=0");
    dlg->StartHeartbeat();
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetTtl() == 3600; }, 5000));
    const long long first = dlg->GetRemainingSeconds();
    PumpFor(1500);
    const long long later = dlg->GetRemainingSeconds();
    // 1500 ms at 100 ms a step is about 15 steps. The two bounds accept a drop of 6 to 19, which
    // leaves room for late timer ticks.
    EXPECT_LT(later, first - 5);
    EXPECT_GT(later, first - 20);
    EXPECT_EQ(dlg->GetTtl(), 3600);  // only the count-down moves
}

TEST_F(LoginDlgTest, DialerStartedWhileTimeLastsAndStoppedWhenItRunsOut) {
    LoginDlgTimings timings;
    timings.heartbeatMs = 400;
    Make(timings);
    Control("account?uid=" + UrlEncode(id.userId) + "&ttl=0&hourttl=100");
    dlg->StartHeartbeat();
    ASSERT_TRUE(PumpUntil([&] { return host->starts == 1; }, 5000));
    host->speedState = 2;  // the dialer reported the accelerated state
    const size_t beats = Beats();
    // Beats do not overlap, so the arrival of the second one means that the first was finished
    // while speedState was already 2.
    ASSERT_TRUE(PumpUntil([&] { return Beats() >= beats + 2; }, 5000));
    EXPECT_EQ(host->starts.load(), 1);  // running: never a second start
    EXPECT_EQ(host->stops.load(), 0);

    Control("account?uid=" + UrlEncode(id.userId) + "&ttl=0&hourttl=0");
    // The host leaves speedState at 2 after a stop, so later beats may ask for the stop again;
    // hence "at least one" and not "exactly one".
    ASSERT_TRUE(PumpUntil([&] { return host->stops >= 1; }, 5000));
    EXPECT_EQ(dlg->GetRemainingSeconds(), 0);
    EXPECT_EQ(host->starts.load(), 1);
}

TEST_F(LoginDlgTest, TimeThatRunsOutDuringTheSessionStopsTheDialer) {
    LoginDlgTimings timings;
    timings.heartbeatMs = 500;
    Make(timings);
    // At 3 no invalidate message is due yet, as the "hourttl 3" row of HeartbeatDecisions shows.
    // It comes once a later beat finds 2 or less, and the stop follows at 0.
    Control("account?uid=" + UrlEncode(id.userId) + "&ttl=0&hourttl=3&countdown=1");
    dlg->StartHeartbeat();
    ASSERT_TRUE(PumpUntil([&] { return host->starts == 1; }, 5000));
    host->speedState = 2;
    // Within the last two seconds the client hears that the right ends, then the stop.
    EXPECT_TRUE(PumpUntil([&] { return host->CountSent(PM_SPEED_INVALIDATE) >= 1; }, 8000));
    EXPECT_TRUE(PumpUntil([&] { return host->stops == 1; }, 8000));
    EXPECT_EQ(dlg->GetRemainingSeconds(), 0);
    EXPECT_EQ(host->starts.load(), 1);
}

TEST_F(LoginDlgTest, RejectedSessionSendsItsMessagesThenLogsOut) {
    Make();
    Control("account?uid=" + UrlEncode(id.userId) + "&status=2");
    dlg->StartHeartbeat();
    // The hidden panel marks the end of the sign-out. Messages and requests are read after it,
    // because an earlier look could find the chain half done.
    ASSERT_TRUE(PumpUntil([&] { return host->panelHides >= 1; }, 10000));
    const auto sent = host->SentMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message, PM_SESSION_REJECTED);
    EXPECT_EQ(sent[1].message, PM_SPEED_INVALIDATE);
    EXPECT_EQ(sent[0].thread, sent[1].thread);
    EXPECT_EQ(sent[0].thread, GetCurrentThreadId());  // the window's: no worker holds the host
    // Takes in all requests of this mac, whatever the API, so the size of two also shows that
    // nothing else was sent besides the beat and the logout it set off.
    const auto requests = RequestLog("mac=" + id.mac);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].api, "qnttl");
    EXPECT_EQ(requests[1].api, "logout");
    EXPECT_EQ(host->stops.load(), 1);
    EXPECT_EQ(host->remainingVisible.load(), 0);
}

// Signing out needs info "ok" together with a status that is 0 or absent. "ok" with status 1,
// status 0 with another info, and a reply that is not JSON all leave the user signed in.
TEST_F(LoginDlgTest, LogoutReplies) {
    struct Case {
        const char* name;
        std::string reply;
        bool signedOut;
    } cases[] = {
        {"accepted", R"({"info":"ok","status":0})", true},
        {"accepted without status", R"({"info":"ok"})", true},
        {"ok with status 1", R"({"info":"ok","status":1})", false},
        {"refused", R"({"info":"check faild","status":0})", false},
        {"bad reply", "not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        id = UniqueIdentity();
        id.mac += "-" + std::to_string(&c - cases);
        host = std::make_unique<RecordingHost>(program.Path());
        Make();
        const std::string openid = "oid-lo-" + id.mac;
        SignIn(openid);
        // Scripted after SignIn has finished, so that the raw reply goes to the logout and not to
        // a request the login still needs.
        ScriptBody("openid=" + openid + "&", c.reply);
        dlg->Logout();
        ASSERT_TRUE(PumpUntil([&] { return CountRequests("logout", "openid=" + openid + "&") == 1; }, 5000));
        // A refused logout has no event to wait for, so the wait then runs its full 800 ms and the
        // user must still be signed in afterwards. An accepted one ends the wait early.
        PumpUntil([&] { return !dlg->IsSignedIn(); }, c.signedOut ? 5000 : 800);
        // The client gets this message once in each row, so it does not depend on what the service
        // answers.
        EXPECT_EQ(host->CountSent(PM_SPEED_INVALIDATE), 1u);
        EXPECT_EQ(dlg->IsSignedIn(), !c.signedOut);
        if (c.signedOut) {
            EXPECT_EQ(dlg->Account().openid, "");
            EXPECT_EQ(Text(L"text_nickname"), L"");
            EXPECT_EQ(PictureWidth(L"img_userface"), 0);
            EXPECT_TRUE(Visible(L"win_loginqr"));
            EXPECT_FALSE(Visible(L"win_userinfo"));
            EXPECT_FALSE(host->panelShown);
            EXPECT_EQ(host->stops.load(), 1);
            EXPECT_EQ(dlg->GetTtl(), 0);
            EXPECT_EQ(dlg->GetRemainingSeconds(), 0);
            EXPECT_TRUE(JslogContains(L"已注销"));
        } else {
            EXPECT_EQ(dlg->Account().openid, openid);
            EXPECT_TRUE(host->panelShown);
            EXPECT_EQ(host->stops.load(), 0);
        }
        dlg.reset();
    }
    EXPECT_TRUE(JslogContains(L"注销失败"));
}

TEST_F(LoginDlgTest, OverlappingHeartbeatTicksSkip) {
    Make();
    Control("fault?match=" + UrlEncode("uid=" + id.userId + "&") + "&kind=slow&delay=5&count=1");
    dlg->StartHeartbeat();
    ASSERT_TRUE(PumpUntil([&] { return Beats() == 1; }, 5000));
    // The first beat is still held by the substitute, so both calls find the exchange busy and
    // have to return without a request of their own.
    dlg->StartHeartbeat();
    dlg->StartHeartbeat();
    PumpFor(1000);
    EXPECT_EQ(Beats(), 1u);
    EXPECT_TRUE(JslogContains(L"上次心跳未完成, 本次跳过"));
    // The slow beat gives up within the transfer limit; the next tick asks again.
    PumpFor(2500);
    // About 3.5 s have passed since the first beat, less than its scripted delay of 5 s. The
    // exchange must have ended by the client's own limit for this call to get through.
    dlg->StartHeartbeat();
    EXPECT_TRUE(PumpUntil([&] { return Beats() == 2; }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return host->starts == 1; }, 5000));
}

TEST_F(LoginDlgTest, SlowPollIsNotRepeatedAndRetriedAfterwards) {
    Make();
    MuteHeartbeat();
    ScriptLogin("stage=wait");
    const std::string token = ShowQr();
    // Can be set only now, because it matches the token that ShowQr returned. With a count of 1
    // the polls after the slow one are answered normally.
    Control("fault?match=" + UrlEncode("token=" + token + "&") + "&kind=slow&delay=6&count=1");
    const size_t before = Polls(token);
    ASSERT_TRUE(PumpUntil([&] { return Polls(token) == before + 1; }, 5000));
    // The window stays responsive meanwhile: this loop handles its messages.
    const ULONGLONG start = GetTickCount64();
    PumpFor(2000);
    EXPECT_LT(GetTickCount64() - start, 2600u);
    // The two seconds hold six poll periods of 300 ms, yet the count has not moved: ticks ask
    // nothing while a poll is under way.
    EXPECT_EQ(Polls(token), before + 1);
    EXPECT_TRUE(PumpUntil([&] { return Polls(token) >= before + 3; }, 8000));
}

TEST_F(LoginDlgTest, ServiceDown) {
    Make(FastTimings(), DownTarget());
    dlg->StartHeartbeat();
    dlg->SetMode(LoginDlg::PayPage);
    ASSERT_TRUE(PumpUntil([&] { return Text(L"text_zhifutitle") == L"获取二维码失败"; }, 10000));
    EXPECT_EQ(Text(L"text_zhifutishi"), L"请检测网络连接状况");
    EXPECT_TRUE(Visible(L"img_qrWnd"));
    EXPECT_EQ(Find(L"img_qrWnd")->GetSkin().image != nullptr, true);  // the error picture
    PumpFor(1500);
    EXPECT_EQ(host->starts.load(), 0);
    // Still -1, so a beat that could not reach the service neither showed nor hid the remaining
    // time.
    EXPECT_EQ(host->remainingVisible.load(), -1);
    EXPECT_TRUE(host->SentMessages().empty());
}

TEST_F(LoginDlgTest, HeartbeatRetriedAfterTheServiceHungUp) {
    LoginDlgTimings timings;
    timings.heartbeatMs = 500;
    Make(timings);
    Control("fault?match=" + UrlEncode("uid=" + id.userId + "&") + "&kind=close&count=1");
    dlg->StartHeartbeat();
    // StartHeartbeat was called once, so the second beat is the timer's own. The first one got no
    // reply, which leaves the later ones to start the dialer.
    ASSERT_TRUE(PumpUntil([&] { return Beats() >= 2; }, 6000));
    EXPECT_TRUE(PumpUntil([&] { return host->starts == 1; }, 5000));
}

TEST_F(LoginDlgTest, ShownThenHiddenByItsTimer) {
    LoginDlgTimings timings = FastTimings();
    // Has to outlast the fetching of the QR, since the visible window and the QR file are checked
    // after the hint text has appeared.
    timings.hideMs = 2500;
    Make(timings);
    MuteHeartbeat();
    ScriptLogin("stage=wait");
    dlg->SetMode(LoginDlg::PayPage);
    dlg->ShowWindow(true);
    ASSERT_TRUE(PumpUntil([&] { return Text(L"text_zhifutishi") == L"请使用微信扫描二维码支付"; }, 15000));
    EXPECT_TRUE(IsWindowVisible(dlg->GetHWND()));
    EXPECT_TRUE(GetWindowLongW(dlg->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    const std::string token = dlg->Account().token;
    EXPECT_TRUE(FileExists(program.Files().qrImagePath));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(dlg->GetHWND()); }, 8000));
    EXPECT_FALSE(FileExists(program.Files().qrImagePath));
    PumpFor(500);
    // Read after a pause, so that a poll already on its way is included. The 1200 ms that follow
    // would hold four more periods of 300 ms.
    const size_t polls = Polls(token);
    PumpFor(1200);
    EXPECT_EQ(Polls(token), polls);  // polling ended with the window
}

// Any process can post the window a WM_TIMER with its timers' ids. A poll without a QR on
// show (or before its period) asks nothing; the heartbeat's id adds no beat.
TEST_F(LoginDlgTest, TimersPostedFromOutsideAreIgnored) {
    LoginDlgTimings timings;  // a beat a minute, a poll every 5 s: no real tick comes in this test
    Make(timings);
    ScriptLogin("stage=wait");
    // A baseline, because polls with an empty token cannot be told apart by identity and other
    // tests may have sent some.
    const size_t emptyPolls = Polls("");
    auto postFromAnotherThread = [&](UINT_PTR id) {
        // The handle is fetched on the window's own thread and copied, so the posting thread does
        // not touch dlg. PostMessage does not wait for the window, so the join cannot block on it;
        // all 20 messages are queued by the time PumpFor handles them.
        HWND window = dlg->GetHWND();
        std::thread([window, id] {
            for (int i = 0; i < 20; ++i) {
                PostMessageW(window, WM_TIMER, id, 0);
                Sleep(25);
            }
        }).join();
        PumpFor(1000);
    };
    // No QR shown.
    postFromAnotherThread(LoginDlg::TimerPoll);
    postFromAnotherThread(LoginDlg::TimerHeartbeat);
    postFromAnotherThread(LoginDlg::TimerSlowDown);
    EXPECT_EQ(Polls(""), emptyPolls);
    EXPECT_EQ(Beats(), 0u);
    // A QR on show: its poll comes with the timer's period, not with the posts.
    const std::string token = ShowQr();
    ASSERT_FALSE(token.empty());
    postFromAnotherThread(LoginDlg::TimerPoll);
    postFromAnotherThread(LoginDlg::TimerHeartbeat);
    // The two rounds since the QR take about 1.5 s each, 3 s together, which is still below the 5
    // s period. A poll counted here would have come from the posts.
    EXPECT_EQ(Polls(token), 0u);
    EXPECT_EQ(Beats(), 0u);
    EXPECT_EQ(host->starts.load(), 0);
    EXPECT_EQ(Polls(""), emptyPolls);
    // The window's own poll still runs.
    EXPECT_TRUE(PumpUntil([&] { return Polls(token) >= 1; }, 8000));
}

// A worker that fails (a thrown exception, a reply too deep to parse) leaves its flag free:
// the next tick's exchange goes out and is acted on.
TEST_F(LoginDlgTest, FailingWorkerLeavesItsFlagFree) {
    struct Case {
        const char* exchange;
        bool nestedReply;  // instead of the exception, a reply of 30,000 levels
    } cases[] = {{"qnttl", false}, {"qnttl", true}};
    for (const Case& c : cases) {
        id = UniqueIdentity();
        // The hook holds its own share of the counter, because it runs on a worker and must not
        // depend on this local variable.
        auto failures = std::make_shared<std::atomic<int>>(0);
        AccountServiceTarget target = TestTarget();
        if (!c.nestedReply) {
            target.beforeExchange = [failures, exchange = std::string(c.exchange)](const char* now) {
                // fetch_add returns the value before the addition, so the first matching exchange
                // throws and later ones pass. The captured name is a std::string, so == compares
                // the text and not the pointers.
                if (exchange == now && failures->fetch_add(1) == 0) throw std::runtime_error("injected");
            };
        } else {
            Control("fault?match=" + UrlEncode("uid=" + id.userId + "&") + "&kind=nested&shape=object&count=1");
        }
        host = std::make_unique<RecordingHost>(program.Path());
        // The log may already hold such lines, so both counts are judged against a reading taken
        // before the window exists.
        const size_t skipped = JslogCount(L"上次心跳未完成, 本次跳过");
        const size_t ended = JslogCount(L"心跳 异常结束: injected");
        Make(LoginDlgTimings{}, target);
        dlg->StartHeartbeat();
        if (c.nestedReply) {
            // A nested reply means that the request did arrive, so Beats() shows it. The exception
            // comes before the exchange, so that case is followed through the counter and the log
            // instead.
            ASSERT_TRUE(PumpUntil([&] { return Beats() == 1; }, 5000));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return failures->load() == 1; }, 5000));
            ASSERT_TRUE(PumpUntil([&] { return JslogCount(L"心跳 异常结束: injected") == ended + 1; }, 5000));
        }
        PumpFor(500);
        EXPECT_EQ(host->starts.load(), 0) << c.nestedReply;
        dlg->StartHeartbeat();
        EXPECT_TRUE(PumpUntil([&] { return host->starts == 1; }, 5000)) << c.nestedReply;
        // No new "skipped" line: the second call found the flag free and ran, instead of being
        // turned away because of the failed one.
        EXPECT_EQ(JslogCount(L"上次心跳未完成, 本次跳过"), skipped) << c.nestedReply;
        dlg.reset();
    }
}

TEST_F(LoginDlgTest, FailingQrPollAndLogoutWorkersLeaveTheirFlagsFree) {
    auto failures = std::make_shared<std::map<std::string, int>>();
    auto mutex = std::make_shared<std::mutex>();
    AccountServiceTarget target = TestTarget();
    target.beforeExchange = [failures, mutex](const char* exchange) {
        std::lock_guard<std::mutex> lock(*mutex);
        // The increment stands left of &&, so each exchange is counted, qnttl included, while the
        // throw hits the first call of each of the others. The lock is released as the exception
        // leaves the hook.
        if ((*failures)[exchange]++ == 0 && std::string(exchange) != "qnttl") throw std::runtime_error(exchange);
    };
    auto failed = [&](const char* exchange) {
        std::lock_guard<std::mutex> lock(*mutex);
        return (*failures)[exchange];
    };
    // The order matters to the two loops at the end: the first three lines must each appear once
    // more, the last two not at all.
    const wchar_t* const lines[] = {L"二维码请求 异常结束: accessToken", L"用户信息请求 异常结束: checklogin",
                                    L"注销 异常结束: logout", L"二维码请求进行中, 本次跳过", L"注销进行中, 本次跳过"};
    std::map<std::wstring, size_t> before;
    for (const wchar_t* line : lines) before[line] = JslogCount(line);
    Make(FastTimings(), target);
    MuteHeartbeat();
    ScriptLogin("stage=wait");
    // The first QR request fails inside its worker; the next one shows the QR.
    dlg->SetMode(LoginDlg::PayPage);
    ASSERT_TRUE(PumpUntil([&] { return failed("accessToken") == 1; }, 5000));
    // The counter rises before the exception is thrown, so the worker may still be ending. Without
    // the pause the next request could be turned away as still in progress.
    PumpFor(300);
    const std::string token = ShowQr();
    ASSERT_FALSE(token.empty());
    // The first poll fails; the timer's next ones are asked.
    ASSERT_TRUE(PumpUntil([&] { return failed("checklogin") >= 1; }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return Polls(token) >= 2; }, 5000));
    // The first logout fails; the second goes out.
    const size_t logouts = CountRequests("logout", "mac=" + id.mac);
    dlg->Logout();
    ASSERT_TRUE(PumpUntil([&] { return failed("logout") == 1; }, 5000));
    PumpFor(300);
    dlg->Logout();
    // The baseline was read before both calls, so a rise of exactly one shows that the failed
    // logout was not sent and the second one was.
    EXPECT_TRUE(PumpUntil([&] { return CountRequests("logout", "mac=" + id.mac) == logouts + 1; }, 5000));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(JslogCount(lines[i]), before[lines[i]] + 1) << WideToUtf8(lines[i]);
    for (int i = 3; i < 5; ++i) EXPECT_EQ(JslogCount(lines[i]), before[lines[i]]) << WideToUtf8(lines[i]);
}
