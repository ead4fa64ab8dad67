// The agent in plug-in mode against the stand-in plug-in: the command line, the messages and
// the timing of the stop, the old copies ended before a new start, and a planted
// "C:\Program.exe" that nothing started here may run.
#include <gtest/gtest.h>

#include <sstream>

#include "BridgeFakes.h"
#include "client/bridge/SpeedAgent.h"
#include "peers/dialer/DialerScript.h"
#include "common/ProcessUtils.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

const wchar_t StandIn[] = BRIDGE_TEST_STANDIN;
const wchar_t Market[] = BRIDGE_TEST_MARKET;
const wchar_t Dialer[] = BRIDGE_TEST_DIALER;

struct JournalLine {
    std::string kind;
    std::vector<std::string> words;
};

std::vector<JournalLine> ReadJournal(const std::wstring& folder) {
    std::vector<JournalLine> lines;
    std::istringstream in(ReadFileBytes(folder + L"plugin_standin.log"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        JournalLine j;
        std::istringstream words(line);
        words >> j.kind;
        for (std::string w; words >> w;) j.words.push_back(w);
        lines.push_back(j);
    }
    return lines;
}

std::string JournalStart(const std::wstring& folder) {
    std::string all = ReadFileBytes(folder + L"plugin_standin.log");
    size_t at = all.find("start ");
    if (at == std::string::npos) return "";
    return all.substr(at + 6, all.find('\r', at) - at - 6);
}

HWND WaitForPluginWindow(DWORD timeoutMs = 15000) {
    ULONGLONG end = GetTickCount64() + timeoutMs;
    HWND h = nullptr;
    while (!(h = FindWindowW(nullptr, L"Quellan加速器")) && GetTickCount64() < end) Sleep(20);
    return h;
}

// Waits until the journal has a line of `kind` whose first word (and second, if given) match.
bool WaitForJournal(const std::wstring& folder, const std::string& kind, const std::string& first, DWORD timeoutMs = 5000,
                    const std::string& second = "") {
    ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        for (const JournalLine& j : ReadJournal(folder))
            if (j.kind == kind && !j.words.empty() && j.words[0] == first &&
                (second.empty() || (j.words.size() >= 2 && j.words[1] == second)))
                return true;
        Sleep(20);
    } while (GetTickCount64() < end);
    return false;
}

UniqueHandle StartProgram(const std::wstring& path) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + path + L"\"";
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
    CloseHandle(pi.hThread);
    return UniqueHandle(pi.hProcess);
}

int CountProcesses(const wchar_t* name) {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    int n = 0;
    for (BOOL ok = Process32FirstW(snapshot.Get(), &e); ok; ok = Process32NextW(snapshot.Get(), &e))
        n += _wcsicmp(e.szExeFile, name) == 0;
    return n;
}

// Ends every process of the name and waits (bounded) until they and their windows are gone,
// so a case never meets the window of the one before.
void EndAll(const wchar_t* name) {
    ULONGLONG end = GetTickCount64() + 10000;
    while (GetTickCount64() < end) {
        KillProcessByName(name, 0);
        if (CountProcesses(name) == 0 && !FindWindowW(nullptr, L"Quellan加速器")) return;
        Sleep(50);
    }
}

class PluginModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EndAll(L"QuellanSpeed.dat");
        EndAll(L"SpeedUpQn.exe");
        ASSERT_TRUE(CopyFileW(StandIn, folder.File(L"QuellanSpeed.dat").c_str(), FALSE));
        agent.SetMode(0);
    }
    void TearDown() override {
        EndAll(L"QuellanSpeed.dat");
        EndAll(L"SpeedUpQn.exe");
    }
    ScratchFolder folder{L"agent-plugin"};
    MessageSink sink;
    PostingIpc ipc{sink.Handle()};
    SpeedAgent agent{ipc, L"", folder.Path()};
    DebugOutputCapture capture;
};

TEST_F(PluginModeTest, StartWithUserIdThenStop) {
    agent.Start("10086");
    EXPECT_TRUE(agent.StartedWithUserId());
    ASSERT_NE(WaitForPluginWindow(), nullptr);
    EXPECT_EQ(JournalStart(folder.Path()), WideToUtf8(L"wndname:Marlo加速 uid:10086"));
    bool logged = false;
    for (const std::string& line : capture.Lines()) logged |= line.rfind("[CLoginWnd] 启动vpn服务成功 ", 0) == 0;
    EXPECT_TRUE(logged);

    ipc.calls.clear();
    ipc.ticks.clear();
    agent.Stop();
    // 2125, a pause of 100 ms, 2124, the window forgotten; then both programs are gone.
    ASSERT_EQ(ipc.calls, (std::vector<std::string>{"SendToPlugin 2125 0", "SendToPlugin 2124 0", "ForgetPluginWindow"}));
    EXPECT_GE(ipc.ticks[1] - ipc.ticks[0], 99.0);
    EXPECT_LT(ipc.ticks[1] - ipc.ticks[0], 1000.0);
    EXPECT_EQ(CountProcesses(L"QuellanSpeed.dat"), 0);
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 停止vpn服务"));
    // The stand-in received the first while it still ran.
    EXPECT_TRUE(WaitForJournal(folder.Path(), "recv", "2125", 100));
}

TEST_F(PluginModeTest, StartWithoutUserIdStopsWithoutVipStop) {
    agent.Start(nullptr);
    EXPECT_FALSE(agent.StartedWithUserId());
    ASSERT_NE(WaitForPluginWindow(), nullptr);
    EXPECT_EQ(JournalStart(folder.Path()), WideToUtf8(L"wndname:Marlo加速"));
    ipc.calls.clear();
    agent.Stop();
    EXPECT_EQ(ipc.calls, (std::vector<std::string>{"SendToPlugin 2124 0", "ForgetPluginWindow"}));
    EXPECT_EQ(CountProcesses(L"QuellanSpeed.dat"), 0);
}

TEST_F(PluginModeTest, ChangeLineSendsTheLineId) {
    agent.Start(nullptr);
    ASSERT_NE(WaitForPluginWindow(), nullptr);
    struct Case {
        int line;
        const char* id;
    } cases[] = {{3, "10004"}, {0, "10001"}, {5, "10006"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(agent.ChangeLine(c.line));
        EXPECT_TRUE(WaitForJournal(folder.Path(), "recv", "2027", 5000, c.id)) << c.line;
    }
    agent.Stop();
}

TEST_F(PluginModeTest, ANewStartEndsTheOldCopiesFirst) {
    // Two stand-in dialers: only the first of the name is ended.
    ASSERT_TRUE(CopyFileW(StandIn, folder.File(L"SpeedUpQn.exe").c_str(), FALSE));
    UniqueHandle dialer1 = StartProgram(folder.File(L"SpeedUpQn.exe"));
    UniqueHandle dialer2 = StartProgram(folder.File(L"SpeedUpQn.exe"));
    ASSERT_TRUE(dialer1 && dialer2);
    agent.Start("1");
    ASSERT_NE(WaitForPluginWindow(), nullptr);
    EXPECT_EQ(CountProcesses(L"SpeedUpQn.exe"), 1);

    // A second start while the plug-in runs: the old one is gone before the new one starts,
    // so the new one never meets the old one's single-instance mutex.
    PROCESSENTRY32W old{};
    ASSERT_TRUE(FindProcessByName(L"QuellanSpeed.dat", &old));
    UniqueHandle oldProcess(OpenProcess(SYNCHRONIZE, FALSE, old.th32ProcessID));
    ASSERT_TRUE(oldProcess);
    ipc.calls.clear();
    agent.Start("2");
    EXPECT_EQ(WaitForSingleObject(oldProcess.Get(), 0), WAIT_OBJECT_0);  // ended when Start returned
    EXPECT_EQ(ipc.calls.front(), "ForgetPluginWindow");
    // Wait until the second copy has started and made its window (or given up on the mutex).
    int starts = 0, seconds = 0;
    ULONGLONG end = GetTickCount64() + 15000;
    do {
        starts = seconds = 0;
        for (const JournalLine& j : ReadJournal(folder.Path())) {
            starts += j.kind == "start";
            seconds += j.kind == "second";
        }
        if ((starts == 2 && FindWindowW(nullptr, L"Quellan加速器")) || seconds > 0) break;
        Sleep(20);
    } while (GetTickCount64() < end);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(CountProcesses(L"QuellanSpeed.dat"), 1);
    EXPECT_EQ(CountProcesses(L"SpeedUpQn.exe"), 0);
    agent.Stop();
}

TEST_F(PluginModeTest, AUserIdThatWouldNotStayOneTokenStartsNothing) {
    struct Case {
        std::string id;
        const char* logLine;
    } cases[] = {{std::string(300, '7'), "[CLoginWnd] 启动vpn服务失败 122"},
                 {"1 wndname:other", "[CLoginWnd] 启动vpn服务失败 87"},
                 {"1\"", "[CLoginWnd] 启动vpn服务失败 87"}};
    for (const Case& c : cases) {
        capture.Clear();
        agent.Start(c.id.c_str());
        Sleep(300);
        EXPECT_EQ(CountProcesses(L"QuellanSpeed.dat"), 0) << c.id;
        EXPECT_TRUE(capture.Contains(c.logLine)) << c.id;
    }
}

TEST(PluginModeCanary, APlantedProgramExeNeverRuns) {
    EndAll(L"QuellanSpeed.dat");
    const std::wstring canary = L"C:\\Program.exe";
    const std::wstring canaryRecord = L"C:\\market_runs.txt";
    DeleteFileW(canaryRecord.c_str());
    ASSERT_TRUE(CopyFileW(Market, canary.c_str(), FALSE));
    // The canary works: started, it leaves its record.
    {
        UniqueHandle p = StartProgram(canary);
        ASSERT_TRUE(p);
        WaitForSingleObject(p.Get(), 10000);
        ASSERT_FALSE(ReadFileBytes(canaryRecord).empty());
        DeleteFileW(canaryRecord.c_str());
    }
    std::wstring folder = L"C:\\Program Files\\Marlo agent test " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CopyFileW(StandIn, (folder + L"QuellanSpeed.dat").c_str(), FALSE));
    {
        MessageSink sink;
        PostingIpc ipc(sink.Handle());
        SpeedAgent agent(ipc, L"", folder);
        agent.Start("10086");
        EXPECT_NE(WaitForPluginWindow(), nullptr);
        agent.Stop();
    }
    Sleep(200);
    EXPECT_TRUE(ReadFileBytes(canaryRecord).empty());
    DeleteFileW(canary.c_str());
    DeleteFileW(canaryRecord.c_str());
    RemoveTree(folder);
}

}  // namespace

namespace {

// A window titled as the client, receiving what the stand-in plug-in sends.
struct FakeClientWindow {
    static inline std::vector<std::pair<UINT, WPARAM>> received;
    static inline std::vector<std::wstring> texts;
    HWND hwnd = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_COPYDATA) {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
            texts.emplace_back(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
            return 0;
        }
        if (m >= 2024 && m <= 2029) {
            received.emplace_back(m, w);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    FakeClientWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MarloFakeClient";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"Marlo加速", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~FakeClientWindow() { DestroyWindow(hwnd); }
};

void PumpFor(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

TEST_F(PluginModeTest, TheStandInSendsThePluginsMessagesToTheClient) {
    FakeClientWindow client;
    ASSERT_TRUE(client.hwnd);
    FakeClientWindow::received.clear();
    FakeClientWindow::texts.clear();
    agent.Start("10086");
    HWND plugin = WaitForPluginWindow();
    ASSERT_NE(plugin, nullptr);
    // As the plug-in: 2024 is answered with the current line, which 2027 sets.
    PostMessageW(plugin, 2024, 0, 0);
    PumpFor(300);
    agent.ChangeLine(3);
    PumpFor(200);
    PostMessageW(plugin, 2024, 0, 0);
    PumpFor(300);
    // On a test's request: any message, and a status text as copy data.
    for (const wchar_t* command : {L"send 2025 2", L"text 已连接"}) {
        std::wstring text = command;
        COPYDATASTRUCT data{0x4D524C4E, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), text.data()};
        DWORD_PTR result = 0;
        // Sent from this thread: the stand-in's send back arrives while this call waits.
        ASSERT_TRUE(SendMessageTimeoutW(plugin, WM_COPYDATA, reinterpret_cast<WPARAM>(client.hwnd),
                                        reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &result));
    }
    PumpFor(200);
    std::vector<std::pair<UINT, WPARAM>> expected{{2024, 10001}, {2024, 10004}, {2025, 2}};
    EXPECT_EQ(FakeClientWindow::received, expected);
    ASSERT_EQ(FakeClientWindow::texts.size(), 1u);
    EXPECT_EQ(FakeClientWindow::texts[0], std::wstring(L"已连接") + L'\0');
    agent.Stop();
}

}  // namespace

// The dialer as the plug-in starts it ("connect <plug-in id> <line> 0 0"), from this folder.
static UniqueHandle StartDialerFor(const std::wstring& path, DWORD pluginId) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + path + L"\" connect " + std::to_wstring(pluginId) + L" 10001 0 0";
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
    CloseHandle(pi.hThread);
    return UniqueHandle(pi.hProcess);
}

// A plug-in killed while its dialer runs leaves the dialer to the agent: it asks it to
// disconnect as the plug-in does, and ends it when it does not within the plug-in's wait.
TEST_F(PluginModeTest, ADialerLeftByAKilledPluginIsDisconnected) {
    ASSERT_TRUE(CopyFileW(Dialer, folder.File(L"SpeedUpQn.exe").c_str(), FALSE));
    struct Case {
        const char* name;
        bool ignoresDisconnect;
        DWORD atLeastMs, atMostMs;
        const char* line;
    } cases[] = {
        {"takes the request", false, 0, 8000, "disconnected"},
        {"ignores it", true, OrphanDialerDisconnectWaitMs - 500, OrphanDialerDisconnectWaitMs + 6000,
         "did not disconnect: ended"},
    };
    for (const Case& c : cases) {
        agent.Start("10086");
        HWND plugin = WaitForPluginWindow();
        ASSERT_NE(plugin, nullptr) << c.name;
        DWORD pluginId = 0;
        GetWindowThreadProcessId(plugin, &pluginId);
        DialerScript::View script = DialerScript::View::Create(pluginId);
        ASSERT_TRUE(script.IsValid());
        script.SetRuns({DialerScript::MakeRun({DialerScript::State(20, 1), DialerScript::State(20, 2)},
                                              c.ignoresDisconnect)});
        script->udpPort = 9;  // nobody listens: the datagrams of other suites' plug-ins stay apart
        UniqueHandle dialer = StartDialerFor(folder.File(L"SpeedUpQn.exe"), pluginId);
        ASSERT_TRUE(dialer) << c.name;
        ASSERT_TRUE(script.WaitForSteps(0, 2)) << c.name;
        const DWORD dialerId = GetProcessId(dialer.Get());

        UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pluginId));
        ASSERT_TRUE(process && TerminateProcess(process.Get(), 7)) << c.name;
        const ULONGLONG killed = GetTickCount64();
        ASSERT_EQ(WaitForSingleObject(dialer.Get(), c.atMostMs), static_cast<DWORD>(WAIT_OBJECT_0))
            << c.name << ": the dialer runs on";
        const ULONGLONG took = GetTickCount64() - killed;
        EXPECT_GE(took, c.atLeastMs) << c.name;
        EXPECT_EQ(script->journal[0].disconnectSeen, c.ignoresDisconnect ? 0 : 1) << c.name;
        EXPECT_TRUE(capture.Contains("[SpeedAgent] the plug-in ended by itself (exit code 0x00000007): disconnecting "
                                     "its dialer \n"))
            << c.name;
        // The watch logs once it has seen the dialer end, maybe just after this thread did.
        const std::string outcome = "[SpeedAgent] the dialer " + std::to_string(dialerId) + " " + c.line + " \n";
        const ULONGLONG logged = GetTickCount64() + 5000;
        while (!capture.Contains(outcome) && GetTickCount64() < logged) Sleep(20);
        EXPECT_TRUE(capture.Contains(outcome)) << c.name;
        agent.Stop();
    }
}

// The agent's own stop is no orphaned end: the watch does nothing, the agent ends both.
TEST_F(PluginModeTest, TheAgentsOwnStopLeavesTheWatchQuiet) {
    agent.Start("10086");
    ASSERT_NE(WaitForPluginWindow(), nullptr);
    agent.Stop();
    agent.Start(nullptr);
    ASSERT_NE(WaitForPluginWindow(), nullptr);
    agent.Stop();
    Sleep(500);
    for (const std::string& line : capture.Lines())
        EXPECT_EQ(line.find("[SpeedAgent] the plug-in ended by itself"), std::string::npos) << line;
}
