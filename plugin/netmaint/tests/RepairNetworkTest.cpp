#include "plugin/netmaint/RepairNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/netmaint/RunCommand.h"
#include "plugin/web/tests/JslogReader.h"
#include "tests/support/TestPaths.h"

namespace {

// `order` is shared by both calls, so it shows their sequence, which `stops` and `results` alone
// could not.
class RecordingRepairHost : public IRepairHost {
public:
    std::wstring ProgramFolder() override { return folder; }
    void StopDialerOnWorker() override {
        ++stops;
        order.push_back(L"stop");
    }
    void ShowRepairResult(const std::wstring& text) override {
        results.push_back(text);
        order.push_back(L"box");
    }
    std::wstring folder;
    int stops = 0;
    std::vector<std::wstring> results;
    std::vector<std::wstring> order;
};

// system32's netsh.exe is replaced by the recording program for the test and put back after.
class Repair : public ::testing::Test {
protected:
    void SetUp() override {
        netsh = SystemProgramPath(L"netsh.exe");
        saved = netsh + L".marlo-saved";
        // A saved copy still present means an earlier run did not get to its clean-up, and
        // netsh.exe may still be the recorder. It is restored before the next copy is taken;
        // otherwise the recorder would be saved as the original.
        if (GetFileAttributesW(saved.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ASSERT_TRUE(CopyFileW(saved.c_str(), netsh.c_str(), FALSE));  // left over from an aborted run
        }
        ASSERT_TRUE(CopyFileW(netsh.c_str(), saved.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((TestExeFolder() + L"netsh_recorder.exe").c_str(), netsh.c_str(), FALSE));
        record = scratch.File(L"netsh-record.txt");
        // Set in the test's own process: the commands inherit its environment and so find the
        // file.
        SetEnvironmentVariableW(L"MARLO_NETSH_RECORD", record.c_str());
        UniqueRegKey overrides;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WineOverridesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, overrides.Put(),
                                  nullptr),
                  ERROR_SUCCESS);
        // Makes Wine run the file placed in the system folder instead of its builtin netsh. The
        // size passed below counts the terminating null, as REG_SZ data should.
        const wchar_t native[] = L"native";
        RegSetValueExW(overrides.Get(), L"netsh.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(native), sizeof(native));
        // Drops the closing separator, since IRepairHost promises a folder without one.
        host.folder = scratch.Path().substr(0, scratch.Path().size() - 1);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"MARLO_NETSH_RECORD", nullptr);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, WineOverridesKey, L"netsh.exe");
        // The saved copy is deleted only after it was copied back; if that fails, it is still
        // there for the next SetUp.
        if (CopyFileW(saved.c_str(), netsh.c_str(), FALSE)) DeleteFileW(saved.c_str());
    }

    // The recorded command lines in the order the runs were started.
    std::vector<std::string> Recorded() {
        std::vector<std::pair<unsigned long long, std::string>> runs;
        const std::string text = ReadFileBytes(record);
        size_t at = 0;
        // Takes complete lines only; text after the last line break is left out. Each line is a
        // number, a tab and the command line.
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = text.substr(at, end - at);
            const size_t tab = line.find('\t');
            runs.emplace_back(std::stoull(line.substr(0, tab)), line.substr(tab + 1));
        }
        // Sorts by the leading number, as the order in the file need not be the order of the
        // starts; equal numbers keep their file order.
        std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> lines;
        for (auto& run : runs) lines.push_back(std::move(run.second));
        return lines;
    }

    static constexpr wchar_t WineOverridesKey[] = L"Software\\Wine\\DllOverrides";
    ScratchFolder scratch{L"repair"};
    std::wstring netsh, saved, record;
    RecordingRepairHost host;
};

// Returns the process handle, owned by the caller, or an empty one when the start failed.
UniqueHandle StartDialerStandIn() {
    // The dialer substitute, by its own name; without a script it waits for a disconnect.
    std::wstring commandLine = L"\"" + TestExeFolder() + L"SpeedUpQn.exe\" connect " + std::to_wstring(GetCurrentProcessId()) +
                               L" 10001 0 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return {};
    CloseHandle(info.hThread);
    return UniqueHandle(info.hProcess);
}

}  // namespace

TEST_F(Repair, TwoNetshRunsInOrderThenTheRest) {
    const size_t repaired = JslogCount(L"修复网络");
    const size_t noHandle = JslogCount(L"关闭进程句柄 0");  // a handle is never written with a leading 0
    const size_t failed = JslogCount(L"删除程序数据库失败");
    RepairNetwork(host);
    const std::string quoted = "\"" + WideToUtf8(netsh) + "\" ";
    EXPECT_EQ(Recorded(), (std::vector<std::string>{quoted + "winsock reset", quoted + "int ip reset reset"}));
    EXPECT_EQ(JslogCount(L"修复网络"), repaired + 1);
    EXPECT_EQ(JslogCount(L"关闭进程句柄 0"), noHandle + 1);  // no dialer running
    EXPECT_EQ(JslogCount(L"删除程序数据库失败"), failed + 1);  // no database file
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.results, std::vector<std::wstring>{L"网络修复成功!"});
    // The dialer is stopped before the user is told of the result.
    EXPECT_EQ(host.order, (std::vector<std::wstring>{L"stop", L"box"}));
}

TEST_F(Repair, EndsTheRunningDialerAndDeletesTheDatabase) {
    UniqueHandle dialer = StartDialerStandIn();
    ASSERT_TRUE(dialer);
    Sleep(500);
    ASSERT_EQ(WaitForSingleObject(dialer.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(WriteFileBytes(scratch.File(L"croe.db"), "data"));
    // This text is also the beginning of the failure line and so counts both. One more here
    // together with no more failures means that the file was deleted.
    const size_t deleted = JslogCount(L"删除程序数据库");
    const size_t failed = JslogCount(L"删除程序数据库失败");
    const size_t handles = JslogCount(L"关闭进程句柄 ");
    RepairNetwork(host);
    ASSERT_EQ(WaitForSingleObject(dialer.Get(), 5000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed query cannot pass as exit code 0.
    DWORD code = 1;
    GetExitCodeProcess(dialer.Get(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetFileAttributesW(scratch.File(L"croe.db").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(JslogCount(L"删除程序数据库"), deleted + 1);
    EXPECT_EQ(JslogCount(L"删除程序数据库失败"), failed);
    EXPECT_EQ(JslogCount(L"关闭进程句柄 "), handles + 1);
    EXPECT_EQ(Recorded().size(), 2u);
    EXPECT_EQ(host.results.size(), 1u);
}

TEST_F(Repair, RunCommandQuotesTheProgramAndReturnsItsExitCode) {
    // Both the folder and the file name contain a space, so the run succeeds only if the program
    // is quoted.
    ScratchFolder spaced(L"with space");
    const std::wstring program = spaced.File(L"net sh.exe");
    ASSERT_TRUE(CopyFileW((TestExeFolder() + L"netsh_recorder.exe").c_str(), program.c_str(), FALSE));
    EXPECT_EQ(RunCommand(program, L"a b", true), 0u);
    EXPECT_EQ(Recorded(), std::vector<std::string>{"\"" + WideToUtf8(program) + "\" a b"});
    // A program that does not exist also gives 0, so the return value alone does not tell a failed
    // start from success.
    EXPECT_EQ(RunCommand(spaced.File(L"missing.exe"), L"x", true), 0u);
    // Without waiting the result is 0 at once; the record is not read again, as the program may
    // not have written it yet.
    EXPECT_EQ(RunCommand(program, L"c", false), 0u);
}
