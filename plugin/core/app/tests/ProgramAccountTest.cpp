// The account inside "QuellanSpeed.dat": the pay page's QR sign-in against the operator
// substitute, the heartbeat it starts and the dialer substitute that heartbeat starts, and
// what the running program survives: pictures cut mid-file and a web API that fails, hangs
// up or stalls while the session runs.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JslogReader.h"
#include "OperatorClient.h"
#include "PluginProcess.h"
#include "StandInClient.h"
#include "common/ProcessUtils.h"
#include "common/Contract.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr wchar_t ClientTitle[] = L"MarloAccountTestClient";
constexpr int PayPage = 1;

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
    WindowSearch search{processId, {}};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Requests of one API method whose target holds `match`, as the substitute logged them
// (a request a fault answered has no method of its own in the log).
std::vector<LoggedRequest> ApiRequests(const std::string& method, const std::string& match) {
    std::vector<LoggedRequest> out;
    for (LoggedRequest& r : RequestLog(match))
        if (r.target.find("method=" + method + "&") != std::string::npos) out.push_back(std::move(r));
    return out;
}

size_t CountWith(const std::vector<LoggedRequest>& requests, const std::string& fault, int status) {
    size_t n = 0;
    for (const LoggedRequest& r : requests) n += r.fault == fault && r.status == status;
    return n;
}

bool IsPng(const std::wstring& path) {
    const std::string bytes = ReadFileBytes(path);
    return bytes.size() > 8 && bytes.compare(0, 4, "\x89PNG") == 0;
}

class ProgramAccount : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Control("reset"), "") << "no operator substitute";
        uid_ = "acct" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(GetTickCount());
        for (const wchar_t* name : {L"loginqr.png", L"face.png", L"userface.png"})
            DeleteFileW((Imgtmp() + name).c_str());
    }
    void TearDown() override {
        EndPlugin(plugin_);
        while (KillProcessByName(L"SpeedUpQn.exe", 0)) Sleep(100);
        Control("reset");
    }

    static std::wstring Imgtmp() { return PluginFolder() + L"imgtmp\\"; }
    size_t LogCount(const std::wstring& text) const { return JslogCount(text, PluginFolder()); }
    void SetAccount(const std::string& query) { ASSERT_NE(Control("account?uid=" + uid_ + "&" + query), ""); }

    // Starts the program on its pay page and waits until its QR picture is shown.
    void StartOnThePayPage() {
        ASSERT_TRUE(StartPlugin(L"wndname:" + std::wstring(ClientTitle) + L" uid:" + std::wstring(uid_.begin(), uid_.end()),
                                plugin_, PayPage));
        ASSERT_TRUE(WaitForMainWindow(plugin_));
        ASSERT_TRUE(PumpUntil([&] { return (accountWindow_ = TheVisibleWindow()) != nullptr; }, 10000))
            << "the pay page did not open";
        EXPECT_NE(accountWindow_, plugin_.mainWindow);
    }
    HWND TheVisibleWindow() const {
        const std::vector<HWND> windows = VisibleWindowsOf(plugin_.processId);
        return windows.size() == 1 ? windows.front() : nullptr;
    }
    std::vector<LoggedRequest> Heartbeats() const { return ApiRequests("qnttl", "uid=" + uid_); }
    // The window thread answers a status request at once.
    bool StillAnswers() {
        const size_t before = client_.Received(PM_SPEED_STATUS).size();
        PostMessageW(plugin_.mainWindow, PM_SPEED_STATUS, 0, 0);
        return PumpUntil([&] { return client_.Received(PM_SPEED_STATUS).size() > before; }, 2000) &&
               client_.Received(PM_SPEED_STATUS).back().wParam == 2;
    }
    bool ClientWasToldAccelerationEnded() const {
        for (const ClientMessage& m : client_.Received(PM_SPEED_STATUS))
            if (m.wParam == 0) return true;
        return !client_.Received(PM_SPEED_INVALIDATE).empty() || !client_.Received(PM_SESSION_REJECTED).empty();
    }

    StandInClient client_{ClientTitle};
    Plugin plugin_;
    HWND accountWindow_ = nullptr;
    std::string uid_;
};

TEST_F(ProgramAccount, QrSignInFillsTheAccountAndItsHeartbeatStartsTheDialer) {
    SetAccount("ttl=0&hourttl=0");  // no time until the user has signed in and paid
    const size_t shownBefore = LogCount(L"显示用户信息...");
    ASSERT_NO_FATAL_FAILURE(StartOnThePayPage());

    // The QR session: a signed accessToken, its picture, then the 5 s checklogin polls.
    ASSERT_TRUE(PumpUntil([] { return CountWith(ApiRequests("checklogin", "checklogin"), "", 200) >= 2; }, 20000));
    const std::vector<LoggedRequest> tokens = ApiRequests("accessToken", "accessToken");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].signOk, 1);
    EXPECT_EQ(CountWith(RequestLog("/files/qr.png"), "", 200), 1u);
    EXPECT_TRUE(IsPng(Imgtmp() + L"loginqr.png"));
    EXPECT_TRUE(LogCount(L"显示二维码...") > 0);
    // The heartbeat ran and found no time: no dialer, the pay page still open.
    ASSERT_TRUE(PumpUntil([&] { return CountWith(Heartbeats(), "", 200) >= 1; }, 10000));
    EXPECT_FALSE(FindProcessByName(L"SpeedUpQn.exe"));
    EXPECT_TRUE(IsWindowVisible(accountWindow_));
    EXPECT_TRUE(client_.Received(PM_SPEED_STATUS).empty());

    // The user scans the code and pays.
    SetAccount("ttl=3600");
    ASSERT_NE(Control("checklogin?stage=1&face=1&nickname=QrUser&openid=oQrUser&vip=2031-01-31"), "");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(accountWindow_); }, 15000)) << "the account window stayed";
    EXPECT_EQ(LogCount(L"显示用户信息..."), shownBefore + 1);
    EXPECT_EQ(CountWith(RequestLog("/files/face.png"), "", 200), 1u);
    EXPECT_TRUE(IsPng(Imgtmp() + L"face.png"));
    EXPECT_TRUE(IsPng(Imgtmp() + L"userface.png"));  // the round picture the main window shows
    EXPECT_EQ(GetFileAttributesW((Imgtmp() + L"loginqr.png").c_str()), INVALID_FILE_ATTRIBUTES)
        << "hiding the pay page deletes its QR picture";

    // The heartbeat the sign-in starts finds time and starts the dialer substitute, whose
    // "accelerated" reaches the client.
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 30000));
    EXPECT_TRUE(FindProcessByName(L"SpeedUpQn.exe"));
    const std::vector<LoggedRequest> beats = Heartbeats();
    ASSERT_GE(beats.size(), 2u);
    for (const LoggedRequest& beat : beats) EXPECT_EQ(beat.signOk, 1) << beat.target;

    PostMessageW(plugin_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(plugin_), 0u);
}

TEST_F(ProgramAccount, AUserPictureCutMidFileLeavesTheDefaultPicturesAndTheSessionGoesOn) {
    SetAccount("ttl=3600");
    ASSERT_NE(Control("fault?match=face.png&kind=cut&count=0"), "");
    ASSERT_NE(Control("checklogin?stage=1&face=1&nickname=CutUser&openid=oCutUser"), "");
    const size_t shownBefore = LogCount(L"显示用户信息...");
    ASSERT_NO_FATAL_FAILURE(StartOnThePayPage());

    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(accountWindow_); }, 20000)) << "the sign-in did not finish";
    const std::vector<LoggedRequest> pictures = RequestLog("/files/face.png");
    ASSERT_FALSE(pictures.empty());
    for (const LoggedRequest& p : pictures) EXPECT_EQ(p.fault, "cut");
    EXPECT_EQ(LogCount(L"显示用户信息..."), shownBefore + 1);
    // No half picture is kept or shown: the defaults stand in.
    EXPECT_EQ(GetFileAttributesW((Imgtmp() + L"face.png").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((Imgtmp() + L"userface.png").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(IsPng(Imgtmp() + L"MdefUser.png"));

    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 30000));
    EXPECT_TRUE(StillAnswers());
    PostMessageW(plugin_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(plugin_), 0u);
}

TEST_F(ProgramAccount, AQrPictureCutMidFileIsNotShownAndNothingIsPolled) {
    SetAccount("ttl=3600");
    ASSERT_NE(Control("fault?match=qr.png&kind=cut&count=0"), "");
    const size_t failedBefore = LogCount(L"下载二维码失败...");
    ASSERT_NO_FATAL_FAILURE(StartOnThePayPage());

    ASSERT_TRUE(PumpUntil([] { return !RequestLog("/files/qr.png").empty(); }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return LogCount(L"下载二维码失败...") == failedBefore + 1; }, 10000));
    EXPECT_EQ(GetFileAttributesW((Imgtmp() + L"loginqr.png").c_str()), INVALID_FILE_ATTRIBUTES);
    // Without a code there is nothing to sign in with; the window stays and the program runs on.
    PumpFor(7000);
    EXPECT_TRUE(ApiRequests("checklogin", "checklogin").empty());
    EXPECT_TRUE(IsWindowVisible(accountWindow_));
    EXPECT_TRUE(StillAnswers());
    PostMessageW(plugin_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(plugin_), 0u);
}

// While accelerated, heartbeats that fail are ignored until one is answered again; the
// dialer runs on, the client hears nothing, the window thread never waits on the API.
// A sign-in while accelerated makes the heartbeat beat every 5 s for a while, which
// brings a session's worth of beats into seconds.
TEST_F(ProgramAccount, TheSessionRidesOutAnApiThatFailsHangsUpAndStalls) {
    SetAccount("ttl=3600");
    ASSERT_NO_FATAL_FAILURE(StartOnThePayPage());
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 30000));
    ASSERT_NE(Control("checklogin?stage=1&face=1&nickname=RideUser&openid=oRideUser"), "");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(accountWindow_); }, 20000));
    client_.Clear();

    struct Trouble {
        const char* kind;
        int count;
        int status;  // what the substitute logs for such a request
    };
    for (const Trouble& trouble : {Trouble{"500", 2, 500}, Trouble{"close", 2, 0}, Trouble{"slow", 1, 200}}) {
        SCOPED_TRACE(trouble.kind);
        const std::string match = "uid=" + uid_;
        ASSERT_NE(Control("fault?match=" + UrlEncode(match) + "&kind=" + trouble.kind + "&count=" +
                          std::to_string(trouble.count) + "&delay=8"),
                  "");
        ASSERT_TRUE(PumpUntil([&] {
            size_t seen = 0;
            for (const LoggedRequest& r : Heartbeats()) seen += r.fault == trouble.kind;
            return seen >= static_cast<size_t>(trouble.count);
        }, 30000));
        // Asked while the last troubled request may still be in flight.
        EXPECT_TRUE(StillAnswers());
        EXPECT_TRUE(FindProcessByName(L"SpeedUpQn.exe"));
    }
    // Answered again: the next beats are accepted and the session never ended.
    const size_t before = CountWith(Heartbeats(), "", 200);
    ASSERT_TRUE(PumpUntil([&] { return CountWith(Heartbeats(), "", 200) >= before + 2; }, 20000));
    EXPECT_FALSE(ClientWasToldAccelerationEnded());
    EXPECT_TRUE(FindProcessByName(L"SpeedUpQn.exe"));
    EXPECT_TRUE(StillAnswers());
    PostMessageW(plugin_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(plugin_), 0u);
}

// A reply nested deeper than any the API sends (30,000 levels of '[' or of '{"a":') is a bad
// reply: the version check asks again and the program starts; the heartbeat has no effect,
// and the next beat (the sign-in's) is served and starts the dialer.
TEST_F(ProgramAccount, RepliesNestedTooDeepAreBadRepliesAndTheNextBeatStartsTheDialer) {
    struct Case {
        const char* shape;
        bool versionCheckToo;
    } cases[] = {{"array", true}, {"object", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        uid_ = "deep" + std::to_string(GetCurrentProcessId()) + c.shape + std::to_string(GetTickCount());
        SetAccount("ttl=3600");
        const std::string nested = std::string("&kind=nested&depth=30000&count=1&shape=") + c.shape;
        ASSERT_NE(Control("fault?match=" + UrlEncode("uid=" + uid_ + "&") + nested), "");
        if (c.versionCheckToo) {
            ASSERT_NE(Control("fault?match=" + UrlEncode("method=vtype&") + nested), "");
        }
        const size_t skipped = LogCount(L"上次心跳未完成, 本次跳过");
        const size_t versionAsks = ApiRequests("vtype", "method=vtype&").size();

        ASSERT_NO_FATAL_FAILURE(StartOnThePayPage());
        if (c.versionCheckToo) {
            const std::vector<LoggedRequest> asks = ApiRequests("vtype", "method=vtype&");
            ASSERT_GE(asks.size(), versionAsks + 2) << "the check did not ask again";
            EXPECT_EQ(asks[versionAsks].fault, "nested");
        }
        ASSERT_TRUE(PumpUntil([&] { return !Heartbeats().empty(); }, 10000));
        EXPECT_EQ(Heartbeats().front().fault, "nested");
        PumpFor(1500);
        EXPECT_FALSE(FindProcessByName(L"SpeedUpQn.exe")) << "a bad reply started the dialer";
        EXPECT_TRUE(client_.Received(PM_SPEED_STATUS).empty());

        ASSERT_NE(Control("checklogin?stage=1&face=1&nickname=DeepUser&openid=oDeepUser"), "");
        ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 30000)) << "the next beat did not start the dialer";
        EXPECT_TRUE(FindProcessByName(L"SpeedUpQn.exe"));
        EXPECT_GE(CountWith(Heartbeats(), "", 200), 1u);
        EXPECT_EQ(LogCount(L"上次心跳未完成, 本次跳过"), skipped);
        EXPECT_TRUE(StillAnswers());
        PostMessageW(plugin_.mainWindow, PM_EXIT, 0, 0);
        EXPECT_EQ(WaitForExit(plugin_), 0u);
        EndPlugin(plugin_);
        while (KillProcessByName(L"SpeedUpQn.exe", 0)) Sleep(100);
        client_.Clear();
        Control("clearfaults");
    }
}

// Another process posts the account window its timers' messages: the QR poll comes with its
// own period only, and the heartbeat's id adds no beat.
TEST_F(ProgramAccount, TimerMessagesFromAnotherProcessAskNothing) {
    SetAccount("ttl=0&hourttl=0");
    ASSERT_NE(Control("checklogin?stage=wait"), "");
    const size_t shown = LogCount(L"显示二维码...");
    ASSERT_NO_FATAL_FAILURE(StartOnThePayPage());
    ASSERT_TRUE(PumpUntil([&] { return LogCount(L"显示二维码...") > shown; }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return CountWith(Heartbeats(), "", 200) >= 1; }, 10000));
    const size_t polls = ApiRequests("checklogin", "checklogin").size();
    const size_t beats = Heartbeats().size();
    for (int i = 0; i < 20; ++i) {
        for (WPARAM timer : {WPARAM{60}, WPARAM{61}, WPARAM{62}}) PostMessageW(accountWindow_, WM_TIMER, timer, 0);
        PumpFor(50);
    }
    PumpFor(500);
    // The window's poll comes 5 s after the QR, not before.
    EXPECT_EQ(ApiRequests("checklogin", "checklogin").size(), polls);
    EXPECT_EQ(Heartbeats().size(), beats);
    EXPECT_TRUE(PumpUntil([&] { return ApiRequests("checklogin", "checklogin").size() > polls; }, 10000));
    EXPECT_EQ(Heartbeats().size(), beats);
    PostMessageW(plugin_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(plugin_), 0u);
}

}  // namespace
