// The agent in plug-in mode against the stand-in plug-in: the command line, the messages and
// the timing of the stop, the old copies ended before a new start, and a planted
// "C:\Program.exe" that nothing started here may run.
#include <gtest/gtest.h>

#include <sstream>

#include "BridgeFakes.h"
#include "client/bridge/SpeedAgent.h"
#include "common/ProcessUtils.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

const wchar_t StandIn[] = BRIDGE_TEST_STANDIN;
const wchar_t Market[] = BRIDGE_TEST_MARKET;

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

bool WaitForJournal(const std::wstring& folder, const std::string& kind, const std::string& first, DWORD timeoutMs = 5000) {
    ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        for (const JournalLine& j : ReadJournal(folder))
            if (j.kind == kind && !j.words.empty() && j.words[0] == first) return true;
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

void EndAll(const wchar_t* name) {
    for (int i = 0; i < 8 && KillProcessByName(name, 0); ++i) Sleep(50);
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
    EXPECT_GE(ipc.ticks[1] - ipc.ticks[0], 95u);
    EXPECT_LT(ipc.ticks[1] - ipc.ticks[0], 1000u);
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
        EXPECT_TRUE(WaitForJournal(folder.Path(), "recv", "2027")) << c.line;
        bool found = false;
        for (const JournalLine& j : ReadJournal(folder.Path()))
            found |= j.kind == "recv" && j.words.size() >= 2 && j.words[0] == "2027" && j.words[1] == c.id;
        EXPECT_TRUE(found) << c.line;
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
    ipc.calls.clear();
    agent.Start("2");
    EXPECT_EQ(ipc.calls.front(), "ForgetPluginWindow");
    ASSERT_TRUE(WaitForJournal(folder.Path(), "start", "wndname:Marlo\xe5\x8a\xa0\xe9\x80\x9f"));
    Sleep(300);
    int starts = 0, seconds = 0;
    for (const JournalLine& j : ReadJournal(folder.Path())) {
        starts += j.kind == "start";
        seconds += j.kind == "second";
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(CountProcesses(L"QuellanSpeed.dat"), 1);
    EXPECT_EQ(CountProcesses(L"SpeedUpQn.exe"), 0);
    agent.Stop();
}

TEST_F(PluginModeTest, AUserIdTooLongForTheCommandLineStartsNothing) {
    std::string id(300, '7');
    agent.Start(id.c_str());
    Sleep(300);
    EXPECT_EQ(CountProcesses(L"QuellanSpeed.dat"), 0);
    EXPECT_TRUE(capture.Contains("[CLoginWnd] 启动vpn服务失败 122"));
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
