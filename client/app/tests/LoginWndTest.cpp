// The login window in this process: its page loads through the build's page host from a
// server at the page address, the messages of its table are posted to it, and what it does
// shows in its log lines, its windows and what the page's script recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BuildSettings.h"
#include "client/ClientFolder.h"
#include "client/app/CLoginWnd.h"
#include "client/app/ClientMessages.h"
#include "client/app/LoginWorkers.h"
#include "client/app/tests/PageServer.h"
#include "client/app/tests/PlantedMarket.h"
#include "client/app/tests/WindowTestHelpers.h"
#include "common/Contract.h"
#include "common/TextConvert.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr unsigned short PagePort = 18080;  // the build's page address is on this port

// The page: every function the client calls records itself; the exit answer is set by tests.
const char PageScript[] = R"(
var log = "";
var exitAnswer = "";
function record(s) { log = log + (log ? "|" : "") + s; }
window.cppnotifychangeline = function (i) { record("changeline:" + i); };
window.cppnotifyspeedfinish = function () { record("speedfinish"); };
window.cppnotifyspeedinvalidate = function () { record("speedinvalidate"); };
window.cppnotifymacinfo = function (ip, mac, gwmac) { record("macinfo:" + ip + "," + mac + "," + gwmac); };
window.cppnotifymakeqrcodefinish = function (v) { record("qrcode:" + v); };
window.cppnotifygetexiturl = function () {
  record("getexiturl");
  if (exitAnswer) window.external.jsnotifyexiturl(exitAnswer);
};
)";

class FakeLogic final : public ILoginLogic {
public:
    int dnsStarts = 0;
    void StartDnsWorker() override { ++dnsStarts; }
    void SaveNetworkInfo() override {}
    HANDLE GetNetworkThread() override { return nullptr; }
    std::wstring GetStartArgument() override { return L"test start"; }
};

bool FixedNetwork(QUELLAN_UTIL::NetworkInfo& info) {
    info.ip = "10.1.2.3";
    info.mac = "0a-0b-0c-0d-0e-0f";
    info.gatewayip = "10.1.2.1";
    info.gatewaymac = "01-02-03-04-05-06";
    return true;
}

std::string PageUrlPath() {
    std::string base = BuildSettings::PageBaseUrl;  // "http://host:port/..."
    size_t path = base.find('/', base.find("://") + 3);
    return base.substr(path) + "newClientIndex.html";
}

class LoginWindow : public ::testing::Test {
protected:
    PageServer server{PagePort};
    FakeLogic logic;
    DebugOutputCapture capture;
    std::unique_ptr<CLoginWnd> wnd;

    void SetUp() override {
        ASSERT_TRUE(server.IsListening()) << "port " << PagePort << " is taken";
        server.Set(PageUrlPath(), "text/html; charset=utf-8",
                   "<html><head><meta charset=\"utf-8\"><script src=\"page.js\"></script></head><body></body></html>");
        server.Set("/page.js", "application/javascript", PageScript);
        QuitSeen = false;
    }
    void TearDown() override {
        wnd.reset();
        PumpFor(50);
    }

    // Creates the window as the start-up does and waits for the page to have loaded.
    void Open(bool waitForPage = true) {
        wnd = std::make_unique<CLoginWnd>(&logic, FixedNetwork);
        ASSERT_NE(wnd->Create(nullptr, ClientWindowTitleW, 0x96C80000, 0), nullptr);
        wnd->CenterWindow();
        wnd->ShowWindow();
        if (waitForPage) {
            ASSERT_TRUE(PumpUntil([&] { return Has("NavigateURL Complete:"); }, 15000)) << Dump();
        }
    }
    bool Has(const std::string& part) const { return capture.CountContaining(part) > 0; }
    int Count(const std::string& part) const { return capture.CountContaining(part); }
    std::string Dump() const { return capture.Text(); }
    std::wstring PageLog() {
        std::wstring value;
        if (QnUi::PageScriptRunner* runner = wnd->Controller().PageHost()->Runner()) runner->ReadGlobal(L"log", value);
        return value;
    }
    void ClearPageLog() {
        if (QnUi::PageScriptRunner* runner = wnd->Controller().PageHost()->Runner()) runner->Execute(L"log = \"\";", L"javascript");
    }
    HWND Handle() const { return wnd->GetHWND(); }
    void Post(UINT message, WPARAM w = 0, LPARAM l = 0) { PostMessageW(Handle(), message, w, l); }
};

}  // namespace

TEST_F(LoginWindow, InitialisationLoadsThePageAndShowsTheWindowOnlyThen) {
    Open(false);
    ASSERT_TRUE(PumpUntil([&] { return Has("NavigateURL Complete:"); }, 15000)) << Dump();
    EXPECT_TRUE(Has("NavigateURL Start: " + std::string(BuildSettings::PageBaseUrl) + "newClientIndex.html?channel="))
        << Dump();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Handle()) != FALSE; }));
    EXPECT_TRUE(wnd->IsTrayIconShown());
    EXPECT_EQ(wnd->Controller().GetAgent()->GetMode(), PluginMode) << "no KernelType: plug-in mode";
    EXPECT_EQ(logic.dnsStarts, 1);
    // The page's refresh: the page gets the network texts and the macinfo timer runs, once.
    ASSERT_TRUE(PumpUntil([&] { return wnd->Controller().IsMacInfoTimerRunning(); }, 30000));
    EXPECT_TRUE(PumpUntil([&] { return PageLog().find(L"macinfo:10.1.2.3,0a-0b-0c-0d-0e-0f,01-02-03-04-05-06") != std::wstring::npos; }))
        << WideToAnsi(PageLog());
    std::vector<std::string> paths = server.Paths();
    EXPECT_GE(paths.size(), 2u);
}

TEST_F(LoginWindow, OwnPageIsAPrefixTestAndOtherDocumentsOnlyLog) {
    Open();
    const int dns = logic.dnsStarts;
    struct Case {
        std::string url;
        bool own;
    };
    const Case cases[] = {
        {"about:blank", false},
        {"http://evil.example/?next=" + std::string(BuildSettings::PageBaseUrl), false},
        {std::string(BuildSettings::PageBaseUrl) + "newClientIndex.html?x=1", true},
    };
    for (const Case& c : cases) {
        ShowWindow(Handle(), SW_HIDE);
        capture.Clear();
        wnd->Controller().OnPageDocumentComplete(c.url);
        EXPECT_TRUE(Has("OnDocumentCompelete:" + c.url)) << c.url;
        EXPECT_EQ(Has("NavigateURL Complete:"), c.own) << c.url;
        EXPECT_EQ(IsWindowVisible(Handle()) != FALSE, c.own) << c.url;
    }
    EXPECT_EQ(logic.dnsStarts, dns + 1);
}

TEST_F(LoginWindow, AFailingPageIsRenavigatedAfterPausesThatDouble) {
    server.Remove(PageUrlPath());
    Open(false);
    ASSERT_TRUE(PumpUntil([&] { return Has("NavigateURLError:"); }, 15000)) << Dump();
    DWORD failedAt = GetTickCount();
    EXPECT_EQ(wnd->Controller().NextRenavigateWaitMs(), 2 * RenavigateFirstWaitMs);
    ASSERT_TRUE(PumpUntil([&] { return Has("Navigate New URL:"); }, 10000));
    DWORD waited = GetTickCount() - failedAt;
    EXPECT_GE(waited, RenavigateFirstWaitMs - 100);
    ASSERT_TRUE(PumpUntil([&] { return Count("NavigateURLError:") >= 2; }, 15000));
    EXPECT_EQ(wnd->Controller().NextRenavigateWaitMs(), 4 * RenavigateFirstWaitMs);
    // An error of another address starts nothing.
    capture.Clear();
    wnd->Controller().OnPageNavigateError("http://other.example/");
    PumpFor(RenavigateFirstWaitMs * 2 + 300);
    EXPECT_EQ(Count("Navigate New URL:"), 1) << "only the pending re-navigation of the page's own error";
    EXPECT_FALSE(IsWindowVisible(Handle()));
    // The page comes back: the next attempt loads it and the pauses start again from the first.
    server.Set(PageUrlPath(), "text/html", "<html><head><script src=\"page.js\"></script></head></html>");
    ASSERT_TRUE(PumpUntil([&] { return Has("NavigateURL Complete:"); }, 15000)) << Dump();
    EXPECT_EQ(wnd->Controller().NextRenavigateWaitMs(), RenavigateFirstWaitMs);
}

TEST_F(LoginWindow, CopyDataTextComesFromTheBlocksLength) {
    Open();
    struct Case {
        std::string bytes;
        const char* logged;  // null: nothing logged
    };
    const std::string abc("a\0b\0c\0", 6);
    const Case cases[] = {
        {abc, "[CLoginWnd] abc \n"},
        {abc + std::string("d", 1), "[CLoginWnd] abc \n"},             // odd size: the half character is dropped
        {abc + std::string("\0\0", 2), "[CLoginWnd] abc \n"},           // with a terminator
        {std::string("\xa0\x52", 2) + std::string("x\0", 2), "[CLoginWnd] \xbc\xd3x \n"},  // 加 and x
        {"", nullptr},
        {std::string("a", 1), nullptr},
        {std::string("\0\0", 2), nullptr},
    };
    for (const Case& c : cases) {
        capture.Clear();
        COPYDATASTRUCT data{7, static_cast<DWORD>(c.bytes.size()), c.bytes.empty() ? nullptr : const_cast<char*>(c.bytes.data())};
        EXPECT_EQ(SendMessageW(Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
        bool any = false;
        for (const std::string& line : capture.Lines())
            if (line.rfind("[CLoginWnd] ", 0) == 0 && line.find("ExecuteJS") == std::string::npos) {
                any = true;
                if (c.logged) {
                    EXPECT_EQ(line, c.logged);
                }
            }
        EXPECT_EQ(any, c.logged != nullptr) << c.bytes.size();
    }
}

TEST_F(LoginWindow, MessagesFromThePluginAndTheTestReachThePage) {
    Open();
    RecordingWindow plugin(2024, 2028, L"Quellan加速器");
    struct Case {
        UINT message;
        WPARAM value;
        bool pending;               // line-change-pending flag before
        const wchar_t* page;        // what the page records ("" nothing)
        const char* line;           // a log line expected ("" none)
        bool sendsCurrentLine;      // 2024 posted to the plug-in
    };
    const Case cases[] = {
        {ClientMsg::NotifySpeedFinish, 0, false, L"speedfinish", "", false},
        {ClientMsg::NotifyChangeLine, 3, true, L"changeline:3", "", false},
        {2024, 10004, true, L"changeline:3", "[CLoginWnd] IPCRecv CurrentLine: 10004", false},
        {2025, 1, false, L"", "[CLoginWnd] SpeedStatus STATUS : 1", false},
        {2025, 2, false, L"speedfinish", "[CLoginWnd] SpeedStatus STATUS : 2", true},
        {2025, 2, true, L"", "[CLoginWnd] SpeedStatus STATUS : 2", true},
        {2025, 7, false, L"", "[CLoginWnd] SpeedStatus Unknown STATUS : 7", false},
        {2026, 0, false, L"speedinvalidate", "", false},
        {ClientMsg::QrCodeFinish, 42, false, L"qrcode:42", "", false},
        {ClientMsg::MacInfo, 0, false, L"macinfo:10.1.2.3,0a-0b-0c-0d-0e-0f,01-02-03-04-05-06", "", false},
        {ClientMsg::Renavigate, 0, false, L"", "Navigate New URL:", false},
    };
    for (const Case& c : cases) {
        wnd->Controller().SetLineChangePending(c.pending);
        ClearPageLog();
        capture.Clear();
        size_t sent = plugin.Messages().size();
        // 1000 is the system's WM_DDE_EXECUTE: posted, it goes through the DDE packing and is
        // lost with an empty lParam, so it is sent (no part of the system posts it).
        if (c.message == ClientMsg::NotifyChangeLine) {
            EXPECT_EQ(SendMessageW(Handle(), c.message, c.value, 0), 0);
        } else {
            EXPECT_TRUE(PostMessageW(Handle(), c.message, c.value, 0)) << GetLastError();
        }
        SCOPED_TRACE(testing::Message() << "message " << c.message << " value " << c.value);
        if (*c.page) {
            EXPECT_TRUE(PumpUntil([&] { return PageLog().find(c.page) != std::wstring::npos; })) << WideToAnsi(PageLog());
        } else {
            PumpFor(300);
            // The macinfo timer may call the page meanwhile; nothing else may reach it.
            std::wstring log = PageLog();
            EXPECT_TRUE(log.empty() || log.find(L"macinfo:") == 0) << WideToAnsi(log);
        }
        if (*c.line) {
            EXPECT_TRUE(PumpUntil([&] { return Has(c.line); })) << Dump();
        }
        PumpFor(50);
        if (c.message == ClientMsg::NotifyChangeLine || c.message == 2024) {
            EXPECT_FALSE(wnd->Controller().IsLineChangePending());
        }
        if (c.sendsCurrentLine) {
            ASSERT_EQ(plugin.Messages().size(), sent + 1);
            EXPECT_EQ(plugin.Messages().back(), 2024u);
            EXPECT_EQ(plugin.Values().back(), 0u);
        } else {
            EXPECT_EQ(plugin.Messages().size(), sent);
        }
    }
    EXPECT_EQ(wnd->Controller().GetPluginWindow(), plugin.Handle());
}

TEST_F(LoginWindow, RestoreTrayAndTimerMessages) {
    Open();
    // Second instance's restore and the tray icon's left click show the window and the page.
    for (auto post : {std::pair<UINT, LPARAM>{WM_SYSCOMMAND, 0}, std::pair<UINT, LPARAM>{ClientMsg::TrayCallback, WM_LBUTTONUP}}) {
        PostClick(wnd->FindControl(L"closebtn"));
        ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(Handle()); }));
        EXPECT_FALSE(wnd->FindControl(L"ie")->IsVisible()) << "the close button hides the page too";
        Post(post.first, post.first == WM_SYSCOMMAND ? SC_RESTORE : 0, post.second);
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Handle()) && wnd->FindControl(L"ie")->IsVisible(); }))
            << post.first;
    }
    // Other tray notifications do nothing; the right click opens a new menu each time.
    Post(ClientMsg::TrayCallback, 0, WM_MOUSEMOVE);
    PumpFor(100);
    EXPECT_EQ(wnd->GetTrayMenuWindow(), nullptr);
    Post(ClientMsg::TrayCallback, 0, WM_RBUTTONUP);
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetTrayMenuWindow() != nullptr; }));
    HWND first = wnd->GetTrayMenuWindow();
    EXPECT_TRUE(IsWindowVisible(first));
    Post(ClientMsg::TrayCallback, 0, WM_RBUTTONUP);
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetTrayMenuWindow() != first && wnd->GetTrayMenuWindow(); }));
    EXPECT_FALSE(IsWindow(first));
    // The macinfo timer: started once however often asked, stopped by 3032.
    Post(ClientMsg::StartMacInfoTimer);
    Post(ClientMsg::StartMacInfoTimer);
    ASSERT_TRUE(PumpUntil([&] { return wnd->Controller().IsMacInfoTimerRunning(); }));
    Post(ClientMsg::StopMacInfoTimer);
    ASSERT_TRUE(PumpUntil([&] { return !wnd->Controller().IsMacInfoTimerRunning(); }));
    // The minimise button hides the page and minimises.
    PostClick(wnd->FindControl(L"minbtn"));
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(Handle()) != FALSE; }));
    EXPECT_FALSE(wnd->FindControl(L"ie")->IsVisible());
    // The tray icon's click brings the minimised window and its page back.
    Post(ClientMsg::TrayCallback, 0, WM_LBUTTONUP);
    ASSERT_TRUE(PumpUntil([&] { return !IsIconic(Handle()) && wnd->FindControl(L"ie")->IsVisible(); }));
    EXPECT_TRUE(IsWindowVisible(Handle()));
}

// The page refresh's timer start and the speed-up worker's 3032 race: whichever arrives
// first, once acceleration has started the macinfo timer stays stopped.
TEST_F(LoginWindow, OnceAccelerationStartedNoMessageStartsTheMacInfoTimer) {
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "3032 first" : "timer start first");
        Open();
        if (stopFirst) {
            Post(ClientMsg::StopMacInfoTimer);
            Post(ClientMsg::StartMacInfoTimer);
        } else {
            Post(ClientMsg::StartMacInfoTimer);
            Post(ClientMsg::StopMacInfoTimer);
        }
        PumpFor(300);
        EXPECT_FALSE(wnd->Controller().IsMacInfoTimerRunning());
        Post(ClientMsg::StartMacInfoTimer);  // a later page refresh
        PumpFor(300);
        EXPECT_FALSE(wnd->Controller().IsMacInfoTimerRunning());
        wnd.reset();
        PumpFor(50);
    }
}

// The window goes while its speed-up worker still waits for the plug-in's window: the
// teardown ends it within its bound and nothing of it runs afterwards.
TEST_F(LoginWindow, ClosingWhileTheSpeedUpWorkerWaitsEndsItAndNothingRunsLater) {
    Open();
    capture.Clear();
    wnd->Controller().StartSpeedupProc();  // no plug-in window here: it waits up to a minute
    ASSERT_TRUE(PumpUntil([&] { return Has("SpeedupProc Begin"); }));
    PumpFor(1200);
    // A worker still running at the end of its bound would log so, after 5 s; the time itself
    // also holds Wine's slow destruction of a shown window.
    const ULONGLONG start = GetTickCount64();
    wnd.reset();
    printf("teardown with the speed-up worker waiting: %llu ms\n", GetTickCount64() - start);
    PumpFor(1500);
    EXPECT_FALSE(Has("SpeedupProc End")) << Dump();
    EXPECT_FALSE(Has("did not stop within")) << Dump();
}

TEST_F(LoginWindow, AdvertLayoutWidensAndCentresTheWindow) {
    Open();
    Post(ClientMsg::AdvertLayout);
    ASSERT_TRUE(PumpUntil([&] { return wnd->FindControl(L"adcontainer")->IsVisible(); }));
    RECT r{};
    GetWindowRect(Handle(), &r);
    EXPECT_EQ(r.right - r.left, 610);
    EXPECT_EQ(r.bottom - r.top, 500);
    MONITORINFO monitor{sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    EXPECT_EQ(r.left, monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left) / 2 - 305);
    EXPECT_TRUE(IsWindowVisible(Handle()));
}

class ExitFlow : public LoginWindow {
protected:
    void SetUp() override {
        LoginWindow::SetUp();
        ASSERT_TRUE(marketProgram.Planted());
    }
    PlantedMarket marketProgram;
    const std::wstring& market = marketProgram.path;
    std::wstring MarketRecord() { return marketProgram.CommandLine(); }
};

TEST_F(ExitFlow, ThePagesAnswerWithin500msOpensItsAddress) {
    Open();
    wnd->Controller().PageHost()->Runner()->Execute(L"exitAnswer = 'http://127.0.0.1:9/exit?a=1';", L"javascript");
    capture.Clear();
    Post(ClientMsg::Exit);
    ASSERT_TRUE(PumpUntil([&] { return Has("[CLoginWnd] Exit End"); }, 10000)) << Dump();
    EXPECT_TRUE(QuitSeen);
    EXPECT_FALSE(IsWindowVisible(Handle()));
    EXPECT_FALSE(wnd->IsTrayIconShown());
    EXPECT_NE(PageLog().find(L"getexiturl"), std::wstring::npos);
    EXPECT_TRUE(Has("JSNotifyExitURL:http://127.0.0.1:9/exit?a=1"));
    EXPECT_EQ(MarketRecord(), L"\"" + market + L"\" -mac:0a-0b-0c-0d-0e-0f -url:http://127.0.0.1:9/exit?a=1");
    ASSERT_TRUE(PumpUntil([&] { return Has("MonitorExitProc Event Exit"); }, 2000));
    PumpFor(600);
    EXPECT_FALSE(Has("MonitorExitProc TIMEOUT"));
    EXPECT_EQ(Count("[CLoginWnd] Exit End"), 1);
}

TEST_F(ExitFlow, WithoutAnAnswerTheExitFinishesAfter500msWithNoAddress) {
    Open();
    capture.Clear();
    DWORD start = GetTickCount();
    Post(ClientMsg::Exit);
    Post(ClientMsg::Exit);  // a second request while the first runs changes nothing
    ASSERT_TRUE(PumpUntil([&] { return Has("[CLoginWnd] Exit End"); }, 10000)) << Dump();
    EXPECT_GE(GetTickCount() - start, ExitAnswerWaitMs - 50);
    EXPECT_TRUE(Has("MonitorExitProc TIMEOUT"));
    EXPECT_TRUE(Has("[CLoginWnd] StartShop Empty URL"));
    EXPECT_NE(PageLog().find(L"getexiturl"), std::wstring::npos);
    EXPECT_TRUE(QuitSeen);
    Sleep(300);
    EXPECT_FALSE(marketProgram.Started());
    // A late answer does not run the exit again.
    wnd->Controller().PageHost()->Runner()->Execute(L"window.external.jsnotifyexiturl('http://127.0.0.1:9/late');", L"javascript");
    PumpFor(200);
    EXPECT_EQ(Count("[CLoginWnd] Exit End"), 1);
    // The icon is gone: a right click posted now opens no menu.
    EXPECT_FALSE(wnd->IsTrayIconShown());
    Post(ClientMsg::TrayCallback, 0, WM_RBUTTONUP);
    PumpFor(200);
    EXPECT_EQ(wnd->GetTrayMenuWindow(), nullptr);
}

TEST_F(ExitFlow, GameEndAsksThePageAndOpensTheMarketWithItsAnswer) {
    Open();
    wnd->Controller().PageHost()->Runner()->Execute(L"exitAnswer = 'http://127.0.0.1:9/after-game';", L"javascript");
    Post(ClientMsg::GameExit);
    ASSERT_TRUE(PumpUntil([&] { return Has("ExitPubgNotify"); }));
    EXPECT_EQ(MarketRecord(), L"\"" + market + L"\" -mac:0a-0b-0c-0d-0e-0f -url:http://127.0.0.1:9/after-game");
    EXPECT_FALSE(wnd->Controller().IsGameEnded()) << "the answer cleared it";
    EXPECT_FALSE(QuitSeen) << "the client keeps running";
    // Without an answer the flag stays until the page gives one.
    wnd->Controller().PageHost()->Runner()->Execute(L"exitAnswer = '';", L"javascript");
    Post(ClientMsg::GameExit);
    PumpFor(200);
    EXPECT_TRUE(wnd->Controller().IsGameEnded());
    EXPECT_TRUE(IsWindow(Handle()));
}
