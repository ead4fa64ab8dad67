// A page session end to end in this process: the operator's real page, served by the
// operator substitute at the page address, runs in the build's page host and drives the
// login window; the stand-in plug-in and market program run beside it as real processes.
#include <gtest/gtest.h>

#include <string>

#include "client/ClientFolder.h"
#include "client/app/CLoginWnd.h"
#include "BuildSettings.h"
#include "client/app/ClientMessages.h"
#include "client/app/tests/PageServer.h"
#include "client/app/tests/WindowTestHelpers.h"
#include "common/ProcessUtils.h"
#include "common/Contract.h"
#include "common/TextConvert.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr ULONG_PTR StandInCommandTag = 0x4D524C4E;

class FakeLogic final : public ILoginLogic {
public:
    void StartDnsWorker() override {}
    void SaveNetworkInfo() override {}
    HANDLE GetNetworkThread() override { return nullptr; }
    std::wstring GetStartArgument() override { return L"session"; }
};

bool FixedNetwork(QUELLAN_UTIL::NetworkInfo& info) {
    info.ip = "10.9.8.7";
    info.mac = "aa-bb-cc-dd-ee-ff";
    info.gatewayip = "10.9.8.1";
    info.gatewaymac = "11-22-33-44-55-66";
    return true;
}

std::string ReadUtf8Lines(const std::wstring& path) { return ReadFileBytes(path); }

// The operator page's files, read from the source tree (Wine sees it under Z:).
std::string PageFile(const char* name) {
    std::wstring path = L"Z:" + AnsiToWide(std::string(OPERATOR_PAGE_DIR) + name);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return ReadFileBytes(path);
}

std::string PagePath() {
    std::string base = BuildSettings::PageBaseUrl;
    return base.substr(base.find('/', base.find("://") + 3)) + "newClientIndex.html";
}

class PageSession : public ::testing::Test {
protected:
    FakeLogic logic;
    DebugOutputCapture capture;
    std::unique_ptr<CLoginWnd> wnd;
    const std::wstring folder = GetClientFolderW();

    PageServer server{18080};

    void SetUp() override {
        ASSERT_TRUE(server.IsListening());
        std::string html = PageFile("index.html"), script = PageFile("page.js");
        ASSERT_FALSE(html.empty());
        ASSERT_FALSE(script.empty());
        server.Set(PagePath(), "text/html; charset=utf-8", html);
        server.Set("/page.js", "application/javascript; charset=utf-8", script);
        for (const wchar_t* name : {L"plugin_standin.log", L"market_runs.txt"}) DeleteFileW((folder + name).c_str());
        QuitSeen = false;
    }
    void TearDown() override {
        wnd.reset();
        PumpFor(50);
        while (KillProcessByName(L"QuellanSpeed.dat", 0)) Sleep(100);
    }
    std::wstring Page() {
        QnUi::ScriptValue result;
        QnUi::PageScriptRunner* runner = wnd->Controller().PageHost()->Runner();
        if (!runner || FAILED(runner->Call(L"pageRecord", {}, &result))) return L"";
        return result.text;
    }
    bool PageHas(const std::wstring& part) { return Page().find(part) != std::wstring::npos; }
    HRESULT CallPage(const std::wstring& function, const std::vector<QnUi::ScriptValue>& arguments = {}) {
        return wnd->Controller().PageHost()->Runner()->Call(function, arguments);
    }
    std::string Journal() { return ReadUtf8Lines(folder + L"plugin_standin.log"); }
    bool Has(const std::string& part) const { return capture.CountContaining(part) > 0; }
    std::string Dump() const { return capture.Text(); }
    // Asks the stand-in plug-in to send a message to the client.
    void PluginSends(HWND plugin, const std::wstring& command) {
        COPYDATASTRUCT data{StandInCommandTag, static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)),
                            const_cast<wchar_t*>(command.c_str())};
        DWORD_PTR result = 0;
        SendMessageTimeoutW(plugin, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &result);
    }
};

// Tick of the first journal line that begins with `prefix`, or 0.
unsigned long long TickOf(const std::string& journal, const std::string& prefix) {
    size_t at = journal.find(prefix);
    if (at == std::string::npos) return 0;
    size_t end = journal.find('\n', at);
    std::string line = journal.substr(at, end - at);
    return std::stoull(line.substr(line.rfind(' ') + 1));
}

}  // namespace

TEST_F(PageSession, SpeedUpReportsLineChangeStopAndExit) {
    ASSERT_NE(GetFileAttributesW((folder + L"QuellanSpeed.dat").c_str()), INVALID_FILE_ATTRIBUTES);
    wnd = std::make_unique<CLoginWnd>(&logic, FixedNetwork);
    ASSERT_NE(wnd->Create(nullptr, ClientWindowTitleW, 0x96C80000, 0), nullptr);
    wnd->ShowWindow();
    ASSERT_TRUE(PumpUntil([&] { return Has("NavigateURL Complete:"); }, 20000)) << Dump();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(wnd->GetHWND()) != FALSE; }));
    EXPECT_TRUE(PageHas(L"loaded")) << WideToAnsi(Page());
    EXPECT_TRUE(Has("JSNotifyDebugOutput:operator page loaded"));

    // Speed-up with the user id: the plug-in starts with the client's title and the id, and
    // the window finds it.
    ASSERT_EQ(CallPage(L"pageSpeedupVip", {QnUi::ScriptValue::Text(L"10086")}), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return Journal().find(WideToUtf8(L"start wndname:Marlo加速 uid:10086")) != std::string::npos; }, 10000))
        << Journal();
    ASSERT_TRUE(PumpUntil([&] { return wnd->Controller().GetPluginWindow() != nullptr; }, 10000)) << Dump();
    HWND plugin = wnd->Controller().GetPluginWindow();

    // The plug-in reports "accelerating": the page hears it, and the line asked back comes to
    // the page as an index.
    PluginSends(plugin, L"send 2025 2");
    ASSERT_TRUE(PumpUntil([&] { return PageHas(L"cppnotifyspeedfinish()"); })) << WideToAnsi(Page());
    ASSERT_TRUE(PumpUntil([&] { return PageHas(L"cppnotifychangeline(number:0)"); })) << WideToAnsi(Page());
    EXPECT_NE(Journal().find("recv 2024 0"), std::string::npos);

    // Line change from the page: 2027 with the line id; the plug-in's report of its line
    // while the change is pending does not tell the page "finished".
    ASSERT_EQ(CallPage(L"pageChangeLine", {QnUi::ScriptValue::Int(3)}), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return Journal().find("recv 2027 10004") != std::string::npos; })) << Journal();
    EXPECT_TRUE(wnd->Controller().IsLineChangePending());
    CallPage(L"pageClearRecord");
    PluginSends(plugin, L"send 2025 2");
    ASSERT_TRUE(PumpUntil([&] { return PageHas(L"cppnotifychangeline(number:3)"); })) << WideToAnsi(Page());
    EXPECT_FALSE(PageHas(L"cppnotifyspeedfinish()"));
    EXPECT_FALSE(wnd->Controller().IsLineChangePending());

    // A plug-in's text report is logged.
    PluginSends(plugin, L"text 线路已切换");
    EXPECT_TRUE(PumpUntil([&] { return Has("[CLoginWnd] " + WideToAnsi(L"线路已切换")); }));

    // Stop: 2125, a pause of at least 100 ms, 2124; the plug-in is gone.
    ASSERT_EQ(CallPage(L"pageStopSpeedVip"), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return Journal().find("recv 2124") != std::string::npos; }, 10000)) << Journal();
    std::string journal = Journal();
    unsigned long long vipStop = TickOf(journal, "recv 2125 0"), exit = TickOf(journal, "recv 2124 0");
    ASSERT_NE(vipStop, 0u) << journal;
    EXPECT_GE(exit - vipStop, 90u) << journal;
    EXPECT_TRUE(PumpUntil([] { return !FindProcessByName(L"QuellanSpeed.dat"); }, 10000));

    // Exit: the page answers with its address, the market opens it, the loop is told to end.

    PostMessageW(wnd->GetHWND(), ClientMsg::Exit, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Has("[CLoginWnd] Exit End"); }, 10000)) << Dump();
    EXPECT_TRUE(PageHas(L"cppnotifygetexiturl()"));
    EXPECT_TRUE(Has("MonitorExitProc Event Exit"));
    EXPECT_TRUE(QuitSeen);
    ASSERT_TRUE(PumpUntil([&] { return !ReadFileBytes(folder + L"market_runs.txt").empty(); }, 10000));
    std::string runs = ReadFileBytes(folder + L"market_runs.txt");
    EXPECT_NE(runs.find("-mac:aa-bb-cc-dd-ee-ff -url:http://localhost:18080/exit"), std::string::npos) << runs;
    EXPECT_NE(runs.find(WideToUtf8(L"\"" + folder + L"Marlo集市.exe\"")), std::string::npos) << runs;
}
