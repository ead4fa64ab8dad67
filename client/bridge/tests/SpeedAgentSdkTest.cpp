// The agent's own rules, and SDK mode against the real "PaceKit.dll" driving the vendor
// library substitute in this process.
#include <gtest/gtest.h>

#include "BridgeFakes.h"
#include "BuildSettings.h"
#include "client/bridge/SpeedAgent.h"
#include "client/bridge/SpeedReport.h"
#include "common/TextConvert.h"
#include "peers/vendor/VendorScript.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

// Checks SpeedAgent from its plain rules up to a running session. The rule tests need no vendor
// library: they look at region numbers, user ids, page addresses and modes. The SdkModeTest cases
// set the vendor's answers through a shared VendorScript view, call the agent, and then look in
// three places: the script's call record, the captured debug output, and the window messages that
// reports post to the sink. Log lines and vendor calls are there when the agent's call returns,
// but started, stopped and retry messages come later and must be waited for. SpeedReportTest feeds
// the report callback directly.
TEST(SpeedAgentRules, RegionForLine) {
    struct Case {
        int line, region;
    } cases[] = {{0, 1}, {1, 2}, {4, 5}, {5, 18}, {6, 7}, {17, 18}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(RegionForLine(c.line), c.region) << c.line;
}

// Null is refused although the empty string is accepted. Spaces, both kinds of quote and control
// characters including 0x7f are refused, while bytes above 0x7f pass, so an id in a double-byte
// code page gets through.
TEST(SpeedAgentRules, UserIdsThatMayGoOnTheCommandLine) {
    struct Case {
        const char* id;
        bool ok;
    } cases[] = {{"10086", true}, {"user_01", true}, {"\xD6\xD0\xCE\xC4", true}, {"", true},  {"a b", false},
                 {"a\"b", false}, {"a'b", false},  {"a\tb", false},          {"a\nb", false}, {"\x7f", false},
                 {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(IsAcceptableUserId(c.id), c.ok) << (c.id ? c.id : "(null)");
}

TEST(SpeedAgentRules, PageAddress) {
    // Channel and position go in unescaped, as "a b&c=d" shows. In the last case the text up to
    // and including "&pos=" is 43 characters, which leaves 255 - 43 = 212 of the 300 x's; the tm
    // part is cut off altogether.
    struct Case {
        std::string base, channel, position;
        long long ms;
        std::wstring url;
    } cases[] = {
        {"http://localhost:18080/", "rarazizezo", "", 1700000000123LL,
         L"http://localhost:18080/newClientIndex.html?channel=rarazizezo&pos=&tm=1700000000123"},
        {"http://h/", "marlo", "a b&c=d", 5, L"http://h/newClientIndex.html?channel=marlo&pos=a b&c=d&tm=5"},
        {"http://h/", "c", std::string(300, 'x'), 1,  // cut to the buffer
         L"http://h/newClientIndex.html?channel=c&pos=" + std::wstring(255 - 43, L'x')},
    };
    for (const Case& c : cases) {
        std::wstring url = BuildPageUrl(c.base, "newClientIndex.html", c.channel, c.position, c.ms);
        EXPECT_EQ(url, c.url);
        EXPECT_LE(url.size(), 255u);
    }
}

TEST(SpeedAgentRules, PageAddressAndChannelAreKept) {
    ScratchFolder folder(L"agent-url");
    PostingIpc ipc(nullptr);
    SpeedAgent agent(ipc, L"shortcut x", folder.Path());
    EXPECT_EQ(agent.GetChannel(), "rarazizezo");  // no ver.ini: the default, kept
    std::wstring url = agent.GetPageUrl();
    std::wstring prefix = std::wstring(BuildSettings::PageBaseUrlW) + L"newClientIndex.html?channel=rarazizezo&pos=shortcut x&tm=";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << WideToAnsi(url);
    // What follows the prefix is the time in milliseconds, so the rest of the address parses as
    // one number.
    long long ms = _wtoi64(url.c_str() + prefix.size());
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // FILETIME counts 100 ns units from 1601. Taking off the units between 1601 and 1970 and
    // dividing by 10000 gives Unix milliseconds, the scale of tm.
    long long now = static_cast<long long>(((static_cast<unsigned long long>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) -
                                            116444736000000000ULL) / 10000ULL);
    EXPECT_LE(now - ms, 5000);
    EXPECT_GE(now - ms, 0);
    // Lets the clock move on, so an address built anew would carry another tm and differ from the
    // first.
    Sleep(20);
    EXPECT_EQ(agent.GetPageUrl(), url);

    // Constructed before ver.ini is written and still reports marlo, so the channel is read when
    // first asked for and not in the constructor.
    SpeedAgent second(ipc, L"", folder.Path());
    WritePrivateProfileStringW(L"QuellanSpeed", L"Edition", L"marlo", folder.File(L"ver.ini").c_str());
    EXPECT_EQ(second.GetChannel(), "marlo");
}

TEST(SpeedAgentRules, ModesOtherThanOneArePluginMode) {
    ScratchFolder folder(L"agent-mode");
    PostingIpc ipc(nullptr);
    for (int mode : {0, 2, -1, 100}) {
        SpeedAgent agent(ipc, L"", folder.Path());
        agent.SetMode(mode);
        EXPECT_EQ(agent.GetMode(), PluginMode) << mode;
        EXPECT_FALSE(agent.IsBridgeBound());
    }
}

// Each case starts with a session already running and with sink and capture emptied. The agent is
// declared last, after the ipc it refers to, and the ipc after the sink whose handle it takes.
class SdkModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(script.IsValid());
        // The script has to be complete before the agent starts below, because that login and
        // start already use these answers. A ticketResult of 0 lets the login through;
        // RefusedLoginStartsNothing uses 5 to refuse it.
        script->ticketResult = 0;
        script->secondsLeft = 86400 * 3;
        script->initInterfaceResult = 1;
        script.SetStartSteps({VendorScript::Result(50, 1, 0)});
        script.SetStopSteps({VendorScript::Result(50, 1, 10, L"加速已停止")});
        // The last argument stands in for the network lookup, so the login identification is a
        // known MAC and not that of the machine running the test.
        agent = std::make_unique<SpeedAgent>(ipc, L"", TestExeFolder(), [](QUELLAN_UTIL::NetworkInfo& info) {
            info.mac = "00-11-22-33-44-55";
            return true;
        });
        agent->SetMode(SdkMode);
        ASSERT_TRUE(agent->IsBridgeBound());
        // The bridge binds the vendor library at the first login of the process: log in
        // and start once, so each case begins with a running session.
        agent->Start(nullptr);
        // Waiting before clearing matters: a started message arriving after Clear would be taken
        // for the result of the case's own start.
        ASSERT_TRUE(sink.WaitFor(ClientMsg::SdkStarted));
        sink.Clear();
        capture.Clear();
    }
    void TearDown() override {
        agent->Stop();  // waits for the vendor's stop report
        agent.reset();
    }
    // Region set by the latest SetRegionId.
    int LastRegion() const {
        // Goes through the calls in order, so the last assignment wins; -1 means that no region
        // was set.
        int region = -1;
        for (const auto& c : script.Calls())
            if (c.call == VendorScript::CallSetRegionId) region = c.arg;
        return region;
    }

    VendorScript::View script = VendorScript::View::Open();
    MessageSink sink;
    PostingIpc ipc{sink.Handle()};
    DebugOutputCapture capture;
    std::unique_ptr<SpeedAgent> agent;
};

TEST_F(SdkModeTest, BoundThroughPaceKitInit) {
    const PaceKitFunctions& f = agent->Functions();
    EXPECT_EQ(f.size, 24u);
    EXPECT_EQ(f.reserved, 0u);
    EXPECT_TRUE(f.SdkLogin && f.SdkSelectGame && f.SdkStart && f.SdkStop);
    EXPECT_EQ(agent->GetMode(), SdkMode);
}

TEST_F(SdkModeTest, StartLogsInWithTheMacAndStartsGameOneRegionOne) {
    // Wipes what the login in SetUp left behind, otherwise the comparison below could pass without
    // a new login.
    script->lastIdentification[0] = '\0';
    // The user id plays no part in SDK mode: the vendor is given the MAC.
    agent->Start("ignored");
    EXPECT_STREQ(script->lastIdentification, "00-11-22-33-44-55");
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 启动vpn服务成功 \n"));
    EXPECT_TRUE(capture.Contains("[CWechatLoginWnd] 启动加速 => 游戏ID[1] ,区域ID[1] \n"));
    bool leftTime = false;
    // The prefix is 10 characters long, so a line of 20 has exactly 10 characters of time after
    // it. The value itself is not checked.
    for (const std::string& line : capture.Lines()) leftTime |= line.rfind("LeftTime: ", 0) == 0 && line.size() == 20;
    EXPECT_TRUE(leftTime);
    EXPECT_EQ(LastRegion(), 1);
    EXPECT_TRUE(sink.WaitFor(ClientMsg::SdkStarted));
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 加速成功 \n"));
    agent->Stop();
    EXPECT_TRUE(sink.WaitFor(ClientMsg::SdkStopped));
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 加速停止 \n"));
}

TEST_F(SdkModeTest, RefusedLoginStartsNothing) {
    script->ticketResult = 5;
    // Counts are compared with the number before the call, as SetUp has already made a start.
    int starts = script.CountOf(VendorScript::CallStartBaseExistList);
    agent->Start(nullptr);
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 启动vpn服务失败 \n"));
    EXPECT_EQ(script.CountOf(VendorScript::CallStartBaseExistList), starts);
}

TEST_F(SdkModeTest, LinesToRegions) {
    struct Case {
        // The order makes each region differ from the one before it (1 from SetUp, then 18, 1, 18,
        // 3), so a ChangeLine that sets nothing cannot pass on an old value.
        int line, region;
    } cases[] = {{5, 18}, {0, 1}, {17, 18}, {2, 3}};
    for (const Case& c : cases) {
        sink.Clear();
        int starts = script.CountOf(VendorScript::CallStartBaseExistList);
        EXPECT_TRUE(agent->ChangeLine(c.line));
        EXPECT_EQ(LastRegion(), c.region) << c.line;
        EXPECT_EQ(script.CountOf(VendorScript::CallStartBaseExistList), starts + 1);
        EXPECT_TRUE(sink.WaitFor(ClientMsg::SdkStarted)) << c.line;
    }
    // A failed interface set-up starts nothing.
    script->initInterfaceResult = 0x100;
    int starts = script.CountOf(VendorScript::CallStartBaseExistList);
    EXPECT_FALSE(agent->ChangeLine(1));
    EXPECT_TRUE(capture.Contains("[CWechatLoginWnd] 游戏 线路 设置失败\n"));
    EXPECT_EQ(script.CountOf(VendorScript::CallStartBaseExistList), starts);
}

TEST_F(SdkModeTest, RetryCodeStartsTheSessionAgain) {
    // The vendor answers each start with "成功" (code 10): the bridge asks for a retry (21).
    script.SetStartSteps({VendorScript::Result(100, 1, 10, L"成功")});
    ASSERT_TRUE(agent->StartGame(1, 1));
    ASSERT_TRUE(sink.WaitFor(ClientMsg::SdkRetry));
    // Has to follow the first retry message: until the answer changes, each new start is again met
    // with code 10 and leads to another retry.
    script.SetStartSteps({VendorScript::Result(50, 1, 0)});
    ASSERT_TRUE(sink.WaitFor(ClientMsg::SdkStarted));
    EXPECT_GE(script.CountOf(VendorScript::CallStartBaseExistList), 2);
    EXPECT_EQ(sink.CountOf(ClientMsg::SdkRetryFailed), 0);
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 重试 \n"));
}

TEST_F(SdkModeTest, ProgressAndErrorsPostNothing) {
    script.SetStartSteps({VendorScript::Progress(30, 42), VendorScript::Progress(30, -7), VendorScript::Result(30, 0, 4)});
    // Taken before StartGame, since that call also ends the running session and its stop report
    // counts as one of the two deliveries awaited below.
    int delivered = script.CountOf(VendorScript::ResultDelivered);
    ASSERT_TRUE(agent->StartGame(1, 2));
    sink.Pump();
    sink.Clear();  // the stop report of the session that ran before
    // The stop report of the earlier session, then the failure of this one.
    ASSERT_TRUE(script.WaitForCount(VendorScript::ResultDelivered, delivered + 2));
    sink.Pump(100);
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 加速启动进度 [42] \n"));
    // A negative progress value is logged as it came, neither clamped nor dropped.
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 加速启动进度 [-7] \n"));
    EXPECT_TRUE(sink.Pump().empty());
}

TEST(SpeedReportTest, RetryThatTheBridgeRefusesPostsBothInOrder) {
    MessageSink sink;
    // Static because the restart callback is a plain function pointer: the lambda behind it cannot
    // capture, but it can still reach a static local.
    static int restarts = 0;
    SpeedReportContext context;
    context.window = sink.Handle();
    // The bridge refuses the new start.
    context.restart = +[](PaceKitCallback, void*) -> bool {
        ++restarts;
        return false;
    };
    // Code 21 posts SdkRetry first and then calls restart; the false it returns adds
    // SdkRetryFailed.
    SpeedAgentReport(KindState, 21, L"请稍后重试", &context);
    EXPECT_EQ(sink.Pump(50), (std::vector<UINT>{ClientMsg::SdkRetry, ClientMsg::SdkRetryFailed}));
    EXPECT_EQ(restarts, 1);

    // The code has a meaning only together with KindState: 0 posts started there, but nothing as
    // progress or under the unknown kind 7.
    struct Case {
        int kind, code;
        std::vector<UINT> posted;
    } cases[] = {{KindState, 0, {ClientMsg::SdkStarted}}, {KindState, 10, {ClientMsg::SdkStopped}}, {KindState, 3, {}},
                 {KindError, 4, {}},               {KindProgress, 0, {}},            {7, 0, {}}};
    for (const Case& c : cases) {
        sink.Clear();
        SpeedAgentReport(c.kind, c.code, nullptr, &context);
        EXPECT_EQ(sink.Pump(30), c.posted) << c.kind << " " << c.code;
    }
    // No context, or a context whose window is gone: nothing at all (and nothing to this thread).
    SpeedAgentReport(KindState, 0, nullptr, nullptr);
    context.window = nullptr;
    SpeedAgentReport(KindState, 0, nullptr, &context);
    MSG msg;
    // Posting to a null window puts the message in the calling thread's own queue. The window
    // value -1 makes PeekMessageW look at just such thread messages, so a post made without a
    // window would show up here.
    EXPECT_FALSE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
}

TEST(SpeedAgentSdkMissing, NothingBoundNothingCalled) {
    ScratchFolder empty(L"agent-nosdk");
    MessageSink sink;
    PostingIpc ipc(sink.Handle());
    DebugOutputCapture capture;
    SpeedAgent agent(ipc, L"", empty.Path());
    agent.SetMode(SdkMode);
    // The mode stays SDK even though nothing could be bound, so callers must ask IsBridgeBound to
    // learn whether the library is there.
    EXPECT_EQ(agent.GetMode(), SdkMode);
    EXPECT_FALSE(agent.IsBridgeBound());
    agent.Start(nullptr);
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 启动vpn服务失败 \n"));
    agent.Stop();
    EXPECT_FALSE(agent.ChangeLine(3));
    // A failed SDK start does not fall back to the ipc either.
    EXPECT_TRUE(ipc.calls.empty());
}

}  // namespace
