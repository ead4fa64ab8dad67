// The page bridge driven by the operator page's real script in the kit's script runner: the
// page calls every window.external command with every kind of argument, and the client
// calls every page function with its arguments.
#include <gtest/gtest.h>

#include <functional>

#include "BridgeFakes.h"
#include "BuildSettings.h"
#include "client/bridge/WebInvokeHandle.h"
#include "common/TextConvert.h"
#include "tests/support/DebugOutputCapture.h"

using QnUi::ScriptValue;

namespace {

// Starts with the configured page base, which is what makes the bridge accept commands in the
// tests that leave topUrl alone.
const std::wstring OwnPage = std::wstring(BuildSettings::PageBaseUrlW) + L"newClientIndex.html?channel=c&pos=&tm=1";

// Wires a real WebInvokeHandle between recording fakes and the operator page's script. A test
// either makes the page act through PageDoes and looks at the fakes, or calls the bridge and looks
// at Record. Both directions run on the test's thread.
class PageBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        auto recordingSound = std::make_unique<RecordingSound>();
        // The raw pointer is taken before ownership moves to the bridge, so sound is valid only
        // until TearDown resets the bridge.
        sound = recordingSound.get();
        page.topUrl = OwnPage;
        bridge = std::make_unique<WebInvokeHandle>(window, page, std::move(recordingSound), L"C:\\client\\",
                                                   [this](QUELLAN_UTIL::NetworkInfo& info) {
                                                       // The probe reads the fixture's members when it is
                                                       // called, so a test can change network or
                                                       // networkReady after SetUp.
                                                       info = network;
                                                       return networkReady;
                                                   });
        page.SetEventHandler(bridge->GetEventHandler());
        Microsoft::WRL::ComPtr<IDispatch> external;
        ASSERT_EQ(bridge->GetEventHandler()->GetExternal(&external), S_OK);
        ASSERT_TRUE(page.runner.Start(external.Get()));
        ASSERT_TRUE(page.runner.Load(OperatorPageScript(), L"page.js")) << WideToAnsi(page.runner.LastError());
        // Loading the script may already have reached the fakes or the page's record; all are
        // emptied so that a test sees its own calls alone.
        window.calls.clear();
        agent.calls.clear();
        page.runner.Call(L"pageClearRecord", {});
    }
    void TearDown() override {
        // The order matters: the script engine is closed while the bridge it calls still exists,
        // and both go before OLE is shut down. The page member itself is destroyed only after
        // that, too late to do the closing.
        page.runner.Close();
        bridge.reset();
        OleUninitialize();
    }

    // Runs a page action and returns what the page recorded of it.
    std::string PageDoes(const std::wstring& function, std::vector<ScriptValue> args = {}) {
        page.runner.Call(L"pageClearRecord", {});
        // A non-fatal check, so the record is still returned and the caller's own message can show
        // it.
        EXPECT_EQ(page.runner.Call(function, args), S_OK) << WideToAnsi(function);
        return Record();
    }
    // Asks the page for its record through the runner directly, not through the bridge, so it
    // works even when documentLoaded is false.
    std::string Record() {
        ScriptValue value;
        page.runner.Call(L"pageRecord", {}, &value);
        return WideToUtf8(value.text);
    }

    // The declaration order is needed: window's initializer uses sink.Handle() and the address of
    // agent, so both come before it.
    MessageSink sink;
    RecordingAgent agent;
    RecordingBridgeWindow window{sink.Handle(), &agent};
    RunnerOnlyPageHost page;
    RecordingSound* sound = nullptr;
    // Four values, of which the page gets the first, second and fourth; the third is there to show
    // that it is not passed on.
    QUELLAN_UTIL::NetworkInfo network{"192.168.1.5", "00-11-22-33-44-55", "192.168.1.1", "66-77-88-99-aa-bb"};
    bool networkReady = true;
    std::unique_ptr<WebInvokeHandle> bridge;
    DebugOutputCapture capture;
};

// Checks that a command acts only on an argument of the type it expects, with no conversion: the
// integer 3 changes the line, while the text "3", the number 3.5 and a missing argument do
// nothing.
TEST_F(PageBridgeTest, EveryCommandWithItsArgument) {
    struct Case {
        const wchar_t* action;
        std::vector<ScriptValue> args;
        std::vector<std::string> windowCalls;
        std::vector<std::string> agentCalls;
        // Null means the log is not checked for this case, not that it must be empty.
        const char* logLine;  // expected debugger line, or null
    } cases[] = {
        {L"pageChangeLine", {ScriptValue::Int(3)}, {"pending on", "ChangeLine 3"}, {}, nullptr},
        {L"pageChangeLine", {ScriptValue::Int(-1)}, {"pending on", "ChangeLine -1"}, {}, nullptr},
        {L"pageChangeLine", {ScriptValue::Text(L"3")}, {}, {}, nullptr},
        {L"pageChangeLine", {ScriptValue::Double(3.5)}, {}, {}, nullptr},
        {L"pageChangeLine", {}, {}, {}, nullptr},
        {L"pageSpeedup", {}, {"SpeedupProc"}, {"Start none"}, nullptr},
        {L"pageStopSpeed", {}, {}, {"Stop"}, nullptr},
        {L"pageStopSpeedVip", {}, {}, {"Stop"}, nullptr},
        {L"pageDebugOutput", {ScriptValue::Text(L"hello")}, {}, {}, "[CLoginWnd] JSNotifyDebugOutput:hello \n"},
        {L"pageDebugOutput", {ScriptValue::Text(L"页面")}, {}, {}, "[CLoginWnd] JSNotifyDebugOutput:\xD2\xB3\xC3\xE6 \n"},
        {L"pageDebugOutput", {ScriptValue::Int(5)}, {}, {}, nullptr},
        {L"pageCopyQQ", {ScriptValue::Text(L"12345")}, {}, {}, "[CLoginWnd] HandleJsCallback Unknow JsNotifyType:104 \n"},
        {L"pageMessageBox", {ScriptValue::Text(L"你好")}, {"MessageBox"}, {}, nullptr},
        {L"pageMessageBox", {ScriptValue::Bool(true)}, {}, {}, nullptr},
        {L"pagePlayTimeoutSound", {}, {}, {}, nullptr},
        {L"pageSpeedupVip", {ScriptValue::Text(L"10086")}, {"SpeedupProc"}, {"Start 10086"},
         "[CLoginWnd] JSNotifySpeedupVip:10086 \n"},
        {L"pageSpeedupVip", {ScriptValue::Text(L"1 2")}, {}, {}, "[CLoginWnd] JSNotifySpeedupVip Error UID:1 2 \n"},
        {L"pageSpeedupVip", {ScriptValue::Text(L"a\"b")}, {}, {}, "[CLoginWnd] JSNotifySpeedupVip Error UID:a\"b \n"},
        {L"pageSpeedupVip", {ScriptValue::Text(L"a\tb")}, {}, {}, "[CLoginWnd] JSNotifySpeedupVip Error UID:a\tb \n"},
        {L"pageSpeedupVip", {ScriptValue::Int(10086)}, {}, {}, nullptr},
        {L"pageOpenShop", {ScriptValue::Text(L"https://shop.example/a b")}, {"StartShop https://shop.example/a b"}, {},
         "[CLoginWnd] JSNotifyOpenShop:https://shop.example/a b \n"},
        {L"pageOpenShop", {ScriptValue::Text(L"ftp://shop")}, {}, {}, "[CLoginWnd] JSNotifyOpenShop Error URL:ftp://shop \n"},
        {L"pageOpenShop", {ScriptValue::Int(1)}, {}, {}, nullptr},
        {L"pageRefresh", {}, {"RefreshPageProc"}, {}, "[CLoginWnd] JSNotifyRefreshPage \n"},
    };
    for (const Case& c : cases) {
        window.calls.clear();
        agent.calls.clear();
        capture.Clear();
        std::string record = PageDoes(c.action, c.args);
        std::string what = WideToAnsi(c.action) + " #" + std::to_string(c.args.size()) + " " + record;
        // rfind with position 0 is a starts-with test. A refused argument also counts as called,
        // because Invoke returns S_OK for a method call whatever the bridge made of it.
        EXPECT_EQ(record.rfind("called ", 0), 0u) << what;  // every command reports success to the script
        EXPECT_EQ(window.calls, c.windowCalls) << what;
        EXPECT_EQ(agent.calls, c.agentCalls) << what;
        if (c.logLine) {
            EXPECT_TRUE(capture.Contains(c.logLine)) << what;
        }
    }
    // boxes and played are not cleared in the loop, so these are totals over the whole table: two
    // message box cases leave one box, since the boolean was refused.
    EXPECT_EQ(window.boxes, std::vector<std::wstring>{L"你好"});
    EXPECT_EQ(sound->played, std::vector<std::wstring>{L"C:\\client\\10m.mp3"});
}

TEST_F(PageBridgeTest, ExitAddressKeepsOnlyPlainHttpAndAlwaysFinishesTheFlows) {
    struct Case {
        const wchar_t* address;
        // What the fake window answers from SignalExitEvent and TakeGameEnded; the first leads to
        // message 3036, the second to 3038, in that order when both are set.
        bool exitFlow, gameEnded;
        const char* exitUrlAfter;
        std::vector<UINT> posted;
        const char* logLine;
    } cases[] = {
        {L"http://exit.example/1", false, false, "http://exit.example/1", {}, "[CLoginWnd] JSNotifyExitURL:http://exit.example/1 \n"},
        {L"https://exit.example/2", true, false, "http://exit.example/1", {3036},
         "[CLoginWnd] JSNotifyExitURL Error URL:https://exit.example/2 \n"},
        {L"http://exit.example/3", true, true, "http://exit.example/3", {3036, 3038}, nullptr},
        {L"mailto:x", false, true, "http://exit.example/3", {3038}, "[CLoginWnd] JSNotifyExitURL Error URL:mailto:x \n"},
    };
    for (const Case& c : cases) {
        window.exitFlow = c.exitFlow;
        window.gameEnded = c.gameEnded;
        // Pumping before clearing empties the thread's queue as well; clearing alone would let a
        // message still queued from the previous case be counted in this one.
        sink.Pump();
        sink.Clear();
        capture.Clear();
        PageDoes(L"pageExitUrl", {ScriptValue::Text(c.address)});
        EXPECT_EQ(bridge->GetExitURL(), c.exitUrlAfter) << WideToAnsi(c.address);
        // The bridge's messages are posted, so they show up only once the queue is pumped; the 50
        // ms also leave time for an unexpected extra one.
        EXPECT_EQ(sink.Pump(50), c.posted) << WideToAnsi(c.address);
        // Taking the flag resets it, so one game end is reported once, even when the address was
        // refused.
        EXPECT_FALSE(window.gameEnded);
        if (c.logLine) {
            EXPECT_TRUE(capture.Contains(c.logLine)) << WideToAnsi(c.address);
        }
    }
    // A number is not an address: nothing at all, not even the flows.
    window.exitFlow = true;
    // exitFlow is on here, so a bridge that asked the window at all would leave SignalExitEvent in
    // the list and 3036 in the sink.
    window.calls.clear();
    sink.Clear();
    PageDoes(L"pageExitUrl", {ScriptValue::Int(7)});
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(sink.Pump(50).empty());
    bridge->ClearExitURL();
    EXPECT_EQ(bridge->GetExitURL(), "");
}

// Name lookup is expected to tell upper from lower case: VARFrameInterval is a command,
// varframeinterval is not. An unknown name fails in GetIDsOfNames, so the bridge is never reached.
TEST_F(PageBridgeTest, UnknownNamesAndWrongCaseAreScriptErrorsThePageCatches) {
    for (const wchar_t* name : {L"nosuchcommand", L"JSNOTIFYSPEEDUP", L"jsnotifySpeedup", L"varframeinterval", L""}) {
        page.runner.Call(L"pageClearRecord", {});
        // The outer call succeeds because the page catches the error and writes it to its record,
        // which is where the failure is checked.
        ASSERT_EQ(page.runner.Call(L"pageCommand", {ScriptValue::Text(name), ScriptValue::Int(1), ScriptValue::Bool(true)}),
                  S_OK);
        std::string record = Record();
        EXPECT_EQ(record.rfind("failed ", 0), 0u) << WideToAnsi(name) << ": " << record;
        EXPECT_NE(record.find("-2146827850"), std::string::npos) << record;
    }
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_TRUE(window.calls.empty());
}

// A page that tests whether a command exists reads it as a property: that tells it the name
// is there and runs nothing; only the call runs the command.
TEST_F(PageBridgeTest, ReadingACommandsNameRunsNothingCallingItRunsIt) {
    // Each test in the script is a property read, which Invoke answers with true for a known
    // identifier. The last one stores the value first, to show that keeping it runs nothing
    // either.
    const wchar_t* script =
        L"var seen = [];"
        L"if (window.external.jsnotifyspeedup) seen.push('speedup');"
        L"if (window.external.jsnotifystopspeed) seen.push('stop');"
        L"if (window.external.VARFrameInterval) seen.push('refresh');"
        L"var kept = window.external.jsnotifyexiturl; if (kept) seen.push('exiturl');"
        L"seenText = seen.join(',');";
    ASSERT_EQ(page.runner.Execute(script, L"javascript"), S_OK) << WideToAnsi(page.runner.LastError());
    std::wstring seen;
    ASSERT_TRUE(page.runner.ReadGlobal(L"seenText", seen));
    EXPECT_EQ(seen, L"speedup,stop,refresh,exiturl");
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_TRUE(window.calls.empty());
    // Reading the exit command must not finish a flow, so no message may have been posted.
    EXPECT_TRUE(sink.Pump(50).empty());

    // The same name with parentheses arrives as a method call and reaches the bridge; without an
    // argument there is no user id, hence "Start none".
    ASSERT_EQ(page.runner.Execute(L"window.external.jsnotifyspeedup();", L"javascript"), S_OK);
    EXPECT_EQ(agent.calls, std::vector<std::string>{"Start none"});
    EXPECT_EQ(window.calls, std::vector<std::string>{"SpeedupProc"});
}

// Each notification is checked at both ends: what the page function received, with argument types,
// and the script text the bridge logged. This catches a number sent as a quoted string, which
// would be recorded as string:3 instead of number:3.
TEST_F(PageBridgeTest, EveryPageFunctionWithItsArguments) {
    struct Case {
        std::function<void()> call;
        const char* record;
        // Compared as the start of what follows "ExecuteJS: " in the log, so text after it is not
        // checked.
        const wchar_t* script;
    } cases[] = {
        {[&] { bridge->NotifyChangeLine(3); }, "cppnotifychangeline(number:3)", L"window.cppnotifychangeline(3)"},
        {[&] { bridge->NotifyChangeLine(-10001); }, "cppnotifychangeline(number:-10001)", L"window.cppnotifychangeline(-10001)"},
        {[&] { bridge->NotifyMacInfo(); },
         "cppnotifymacinfo(string:192.168.1.5,string:00-11-22-33-44-55,string:66-77-88-99-aa-bb)",
         L"window.cppnotifymacinfo(\"192.168.1.5\",\"00-11-22-33-44-55\",\"66-77-88-99-aa-bb\")"},
        {[&] { bridge->NotifyMakeQrCodeFinish(7); }, "cppnotifymakeqrcodefinish(number:7)",
         L"window.cppnotifymakeqrcodefinish(7)"},
        {[&] { bridge->NotifySpeedFinish(); }, "cppnotifyspeedfinish()", L"window.cppnotifyspeedfinish()"},
        {[&] { bridge->NotifySpeedInvalidate(); }, "cppnotifyspeedinvalidate()", L"window.cppnotifyspeedinvalidate()"},
    };
    for (const Case& c : cases) {
        page.runner.Call(L"pageClearRecord", {});
        capture.Clear();
        c.call();
        EXPECT_EQ(Record(), c.record);
        EXPECT_TRUE(capture.Contains("[CLoginWnd] ExecuteJS: " + WideToAnsi(c.script))) << c.record;
    }
}

// A full round trip: the client calls the page, and the page calls jsnotifyexiturl back before
// NotifyGetExitUrl returns. That is why Record shows both lines at once, with no pumping between.
TEST_F(PageBridgeTest, TheExitRequestIsAnsweredByThePageWithItsAddress) {
    window.exitFlow = true;
    bridge->NotifyGetExitUrl();
    EXPECT_EQ(Record(), "cppnotifygetexiturl()\ncalled jsnotifyexiturl(string:http://localhost:18080/exit)");
    EXPECT_EQ(bridge->GetExitURL(), "http://localhost:18080/exit");
    EXPECT_EQ(sink.Pump(50), std::vector<UINT>{3036});
    // A page that does not answer leaves the address and the flow alone.
    bridge->ClearExitURL();
    // exitFlow stays on for the second half, so an empty sink proves that the page sent no
    // command, not merely that no flow was waiting.
    sink.Clear();
    page.runner.Execute(L"marloPage.answerExit = false", L"javascript");
    page.runner.Call(L"pageClearRecord", {});
    bridge->NotifyGetExitUrl();
    EXPECT_EQ(Record(), "cppnotifygetexiturl()");
    EXPECT_EQ(bridge->GetExitURL(), "");
    EXPECT_TRUE(sink.Pump(50).empty());
}

TEST_F(PageBridgeTest, MacInfoNeedsASucceededProbe) {
    networkReady = false;
    bridge->NotifyMacInfo();
    EXPECT_EQ(Record(), "");
    EXPECT_TRUE(capture.Contains("[CLoginWnd] QUELLAN_UTIL::NetworkHelper Not Initalize \n"));
}

// With documentLoaded false the fake host returns a null page window. The bridge must then drop
// the call without a log line, whether it comes from a notification or from ExecuteJS directly.
TEST_F(PageBridgeTest, BeforeAnyDocumentTheClientCallsLogAndRunNothing) {
    page.documentLoaded = false;
    capture.Clear();
    bridge->NotifySpeedFinish();
    bridge->NotifyChangeLine(2);
    bridge->NotifyGetExitUrl();
    bridge->ExecuteJS(L"window.cppnotifyspeedinvalidate()");
    EXPECT_TRUE(capture.Lines().empty());
    page.documentLoaded = true;
    EXPECT_EQ(Record(), "");
}

// The top document's address has to begin with the page base. The two evil.example cases contain
// the base further on, in the query and in the path, so a plain substring search would wrongly
// accept them.
TEST_F(PageBridgeTest, CommandsComeOnlyFromTheOperatorsOwnPage) {
    const std::wstring base = BuildSettings::PageBaseUrlW;
    struct Case {
        std::wstring top;
        bool acted;
    } cases[] = {
        {base, true},
        {base + L"newClientIndex.html?x=1", true},
        {L"http://evil.example/?back=" + base, false},
        {L"http://evil.example/" + base, false},
        {L"", false},
        {L"about:blank", false},
    };
    for (const Case& c : cases) {
        page.topUrl = c.top;
        agent.calls.clear();
        window.calls.clear();
        capture.Clear();
        // PageDoes still expects S_OK for a refused page: the refusal is silent towards the script
        // and shows only in the fakes and the log.
        std::string record = PageDoes(L"pageSpeedupVip", {ScriptValue::Text(L"10086")});
        EXPECT_EQ(!agent.calls.empty(), c.acted) << WideToAnsi(c.top);
        EXPECT_EQ(!window.calls.empty(), c.acted) << WideToAnsi(c.top);
        // A second command of another kind, so that for a refused page the window's list must stay
        // empty after both.
        PageDoes(L"pageOpenShop", {ScriptValue::Text(L"http://shop")});
        EXPECT_EQ(!window.calls.empty(), c.acted) << WideToAnsi(c.top);
        if (!c.acted) {
            EXPECT_TRUE(capture.Contains("[CLoginWnd] HandleJsCallback Refused JsNotifyType:108 from " +
                                         WideToAnsi(c.top) + " \n"));
        }
    }
}

// Calls the handler as the browser would, with no browser object, and expects the address alone to
// reach the window. The character 页 arrives as two bytes, D2 B3, where UTF-8 would need three.
TEST_F(PageBridgeTest, PageLoadEventsReachTheWindowAsNarrowText) {
    CWebEventHandlerImpl* handler = bridge->GetEventHandler();
    EXPECT_EQ(handler, bridge->GetEventHandler());  // made once, then the same
    handler->DocumentComplete(nullptr, L"http://localhost:18080/页");
    VARIANT_BOOL cancel = VARIANT_TRUE;
    handler->NavigateError(nullptr, L"http://localhost:18080/x", L"", 0x800C0010, &cancel);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"DocumentComplete http://localhost:18080/\xD2\xB3",
                                                      "NavigateError http://localhost:18080/x"}));
}

}  // namespace
