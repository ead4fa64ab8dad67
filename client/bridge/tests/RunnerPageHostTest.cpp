// The runner-based page host against the operator substitute: the page's HTML and its
// script are fetched as the browser would, the script runs with the bridge's external
// object, and the end of the run is the document's load.
#include <gtest/gtest.h>

#include "BridgeFakes.h"
#include "client/bridge/PageFetch.h"
#include "client/bridge/WebInvokeHandle.h"
#include "common/TextConvert.h"
#include "tests/support/DebugOutputCapture.h"

// Checks page loading at two levels: the PageFetchTest cases call ScriptsOfPage and HttpGet
// directly, while the fixture cases drive a whole page host. There, Navigate starts a load and its
// outcome comes back through the bridge's event handler as a string in window.calls, either
// DocumentComplete or NavigateError. Since the outcome arrives later, tests wait for it with
// WaitForCall, which searches the whole list, so window.calls is cleared before waiting for a
// further outcome. Misbehaving replies are arranged beforehand by a control request to the same
// local server that serves the pages.
#define WIDEN2(x) L##x
// The extra level lets the port macro expand before L is pasted on; with WIDEN2 alone the result
// would be the unknown name LBRIDGE_TEST_HTTP_PORT_TEXT.
#define WIDEN(x) WIDEN2(x)

namespace {

// Has no trailing slash, so each path appended to it starts with one, and cutting Origin.size()
// characters off a full address leaves the request target.
const std::wstring Origin = L"http://localhost:" WIDEN(BRIDGE_TEST_HTTP_PORT_TEXT);

TEST(PageFetchTest, ScriptsOfAPage) {
    const std::wstring page = L"http://h:1/dir/index.html?x=1";
    std::string html =
        "<html><SCRIPT type='text/javascript' src=\"a.js\"></SCRIPT><script>var inline = 1;</script>"
        "<script src=/abs/b.js></script><script src='http://other:2/c.js'></script>"
        "<script src='http://h:1/d.js'></script><script data-src='x.js'></script></html>";
    // Six script elements go in and four parts come out, in page order. The script from other:2 is
    // dropped for its origin, and data-src does not count as src, which leaves that element empty.
    // Upper-case tags and single, double or absent quotes are all accepted, and a.js resolves
    // against /dir/ without the page's query.
    std::vector<PageScriptPart> parts = ScriptsOfPage(html, page);
    ASSERT_EQ(parts.size(), 4u);  // an empty script is nothing to run
    EXPECT_EQ(parts[0].src, L"http://h:1/dir/a.js");
    EXPECT_EQ(parts[1].inlineText, "var inline = 1;");
    EXPECT_EQ(parts[2].src, L"http://h:1/abs/b.js");
    EXPECT_EQ(parts[3].src, L"http://h:1/d.js");  // the other origin's script is left out
    EXPECT_EQ(OriginOf(page), L"http://h:1");
}

// A rule of the operator substitute for the next request whose target holds `match`.
void Fault(const std::wstring& match, const wchar_t* kind) {
    // The match goes into the query unescaped, so it must not contain characters such as & or #. A
    // failed ASSERT here leaves just this helper; the calling test runs on.
    const FetchResult set = HttpGet(Origin + L"/control/fault?count=1&kind=" + kind + L"&match=" + match);
    ASSERT_EQ(set.status, 200u) << set.body;
}

// The page and its scripts are read to a few MB: an endless or huge body is no page.
TEST(PageFetchTest, BodyPastTheLimitIsNoReply) {
    // The process id keeps a fault rule from matching the requests of another test process running
    // against the same server.
    const std::wstring tag = L"pagefetch-" + std::to_wstring(GetCurrentProcessId());
    struct Case {
        std::wstring path;
        const wchar_t* fault;  // nullptr: none
        bool received;
    } cases[] = {
        {L"/gen/" + std::to_wstring(PageMaxBodyBytes) + L"/" + tag, nullptr, true},
        {L"/gen/" + std::to_wstring(PageMaxBodyBytes + 1) + L"/" + tag, nullptr, false},
        {L"/gen/" + std::to_wstring(PageMaxBodyBytes + 1) + L"/" + tag + L"?nolength=1", nullptr, false},
        {L"/gen/1/" + tag + L"-endless", L"endless", false},
        {L"/gen/1/" + tag + L"-hugelength", L"hugelength", false},
    };
    for (const Case& c : cases) {
        // Set before the clock starts, so the control request does not count towards the time
        // limit below.
        if (c.fault) Fault(c.path, c.fault);
        const ULONGLONG start = GetTickCount64();
        const FetchResult result = HttpGet(Origin + c.path);
        // An endless reply has to be given up soon after the limit is passed, not read until some
        // long timeout.
        EXPECT_LT(GetTickCount64() - start, 5000u) << WideToAnsi(c.path);
        EXPECT_EQ(result.received, c.received) << WideToAnsi(c.path);
        if (c.received) {
            EXPECT_EQ(result.status, 200u);
            EXPECT_EQ(result.body.size(), PageMaxBodyBytes);
        } else {
            // When nothing was received, status holds a Windows error code in place of an HTTP
            // status: ERROR_FILE_TOO_LARGE is 223, the number the endless page test finds in the
            // log.
            EXPECT_EQ(result.status, static_cast<DWORD>(ERROR_FILE_TOO_LARGE)) << WideToAnsi(c.path);
            EXPECT_EQ(result.body, "") << WideToAnsi(c.path);
        }
    }
}

// Members are declared in order of dependence: window takes the sink's handle and the agent's
// address, and bridge is built on window and host. Destruction in reverse order therefore suits
// them too.
class RunnerPageHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        host = CreateRunnerPageHost(nullptr);
        ASSERT_TRUE(host);
        bridge = std::make_unique<WebInvokeHandle>(window, *host, std::make_unique<RecordingSound>(), L"C:\\");
        host->SetEventHandler(bridge->GetEventHandler());
    }
    void TearDown() override {
        // The host must drop the handler before the bridge that supplied it goes away, and both
        // must be gone before OleUninitialize ends OLE on this thread.
        host->SetEventHandler(nullptr);
        bridge.reset();
        host.reset();
        OleUninitialize();
    }
    // Looks through the recorded calls first and then pumps for 20 ms at a time until the
    // deadline. A call recorded before the wait began also counts, so a stale one with the same
    // prefix ends the wait at once.
    bool WaitForCall(const std::string& prefix, DWORD timeoutMs = 10000) {
        ULONGLONG end = GetTickCount64() + timeoutMs;
        do {
            for (const std::string& c : window.calls)
                if (c.rfind(prefix, 0) == 0) return true;
            sink.Pump(20);
        } while (GetTickCount64() < end);
        return false;
    }
    std::string PageRecord() {
        QnUi::ScriptValue value;
        // No runner and a failed call both give an empty string, so a test expecting text fails on
        // the comparison instead of on a null pointer.
        if (!host->Runner() || FAILED(host->Runner()->Call(L"pageRecord", {}, &value))) return "";
        return WideToUtf8(value.text);
    }

    MessageSink sink;
    RecordingAgent agent;
    RecordingBridgeWindow window{sink.Handle(), &agent};
    std::unique_ptr<IPageHost> host;
    std::unique_ptr<WebInvokeHandle> bridge;
    DebugOutputCapture capture;
};

TEST_F(RunnerPageHostTest, FetchesAndRunsThePageThenReportsItsLoad) {
    std::wstring url = Origin + L"/newClientIndex.html?channel=rarazizezo&pos=&tm=1";
    // There is no page window until a page has loaded.
    EXPECT_EQ(host->GetPageWindow(), nullptr);
    ASSERT_TRUE(host->Navigate(url));
    ASSERT_TRUE(WaitForCall("DocumentComplete ")) << "no load";
    EXPECT_EQ(window.calls.back(), "DocumentComplete " + WideToAnsi(url));
    EXPECT_EQ(host->TopDocumentUrl(), url);
    ASSERT_NE(host->GetPageWindow(), nullptr);
    // The page ran: it recorded its load and called window.external, which the bridge
    // refused because this address is not the operator's page base.
    EXPECT_EQ(PageRecord(), "loaded\ncalled jsnotifydebugoutput(string:operator page loaded)");
    EXPECT_TRUE(capture.Contains("[CLoginWnd] HandleJsCallback Refused JsNotifyType:103 from " + WideToAnsi(url) + " \n"));
    // The client's calls reach the page's functions.
    bridge->NotifySpeedFinish();
    EXPECT_NE(PageRecord().find("cppnotifyspeedfinish()"), std::string::npos);
}

TEST_F(RunnerPageHostTest, FailedNavigationsAreNavigationErrors) {
    std::wstring closed = L"http://localhost:" + std::to_wstring(BRIDGE_TEST_CLOSED_PORT) + L"/newClientIndex.html";
    for (const std::wstring& url : {Origin + L"/status/404", Origin + L"/status/500", closed}) {
        // All three outcomes share one prefix, so without this the second wait would be met by the
        // first error.
        window.calls.clear();
        ASSERT_TRUE(host->Navigate(url));
        ASSERT_TRUE(WaitForCall("NavigateError ")) << WideToAnsi(url);
        // Comparing the whole list also shows that no DocumentComplete came along with the error.
        EXPECT_EQ(window.calls, std::vector<std::string>{"NavigateError " + WideToAnsi(url)});
        EXPECT_EQ(host->GetPageWindow(), nullptr);
    }
}

TEST_F(RunnerPageHostTest, BlankPageLoadsWithoutScriptAndReplacesThePage) {
    ASSERT_TRUE(host->Navigate(Origin + L"/newClientIndex.html"));
    ASSERT_TRUE(WaitForCall("DocumentComplete "));
    ASSERT_NE(host->GetPageWindow(), nullptr);
    window.calls.clear();
    ASSERT_TRUE(host->Navigate(L"about:blank"));
    ASSERT_TRUE(WaitForCall("DocumentComplete about:blank"));
    // The first page's window must not survive: about:blank is a loaded document with an address
    // but without a window to call into.
    EXPECT_EQ(host->GetPageWindow(), nullptr);
    EXPECT_EQ(host->TopDocumentUrl(), L"about:blank");
}

TEST_F(RunnerPageHostTest, OnlyTheLatestNavigationLoads) {
    ASSERT_TRUE(host->Navigate(Origin + L"/slow/500"));
    ASSERT_TRUE(host->Navigate(Origin + L"/newClientIndex.html?second"));
    ASSERT_TRUE(WaitForCall("DocumentComplete "));
    // Pumping on after the second page's load gives a late report from the first navigation time
    // to turn up, which would break the exact comparison below.
    sink.Pump(700);
    EXPECT_EQ(window.calls, std::vector<std::string>{"DocumentComplete " + WideToAnsi(Origin) + "/newClientIndex.html?second"});
}

TEST_F(RunnerPageHostTest, EndlessPageIsANavigationErrorAndTheNextOneLoads) {
    const std::wstring endless = Origin + L"/newClientIndex.html?endless-" + std::to_wstring(GetCurrentProcessId());
    // The rule matches on the target, path and query without the origin. The later address has
    // ?after-endless in that place, so it does not contain the match.
    Fault(endless.substr(Origin.size()), L"endless");
    ASSERT_TRUE(host->Navigate(endless));
    ASSERT_TRUE(WaitForCall("NavigateError ")) << "no end to the fetch";
    EXPECT_EQ(window.calls, std::vector<std::string>{"NavigateError " + WideToAnsi(endless)});
    EXPECT_TRUE(capture.Contains("[PageRunner] page " + WideToAnsi(endless) + " not loaded: 223\n"));
    window.calls.clear();
    const std::wstring page = Origin + L"/newClientIndex.html?after-endless";
    ASSERT_TRUE(host->Navigate(page));
    ASSERT_TRUE(WaitForCall("DocumentComplete "));
    EXPECT_EQ(window.calls.back(), "DocumentComplete " + WideToAnsi(page));
    EXPECT_EQ(PageRecord(), "loaded\ncalled jsnotifydebugoutput(string:operator page loaded)");
}

}  // namespace
