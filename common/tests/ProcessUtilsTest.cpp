/*
 * Tests finding, ending and starting programs against live processes. Copies of cmd.exe under
 * made-up names serve as sleepers, so that searches and kills by name have known targets, and each
 * sleeper ends its process when it goes out of scope. The RunHidden tests check the exit code it
 * returns, and that 0 also stands for a start without a wait, a failed start and a refused
 * command.
 */
#include "common/ProcessUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "common/UniqueHandle.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

// A copy of a system program under a name of our choosing, run so that it stays alive.
struct NamedSleeper {
    // Zeroed so that hProcess stays null when the start fails; the tests and the destructor check
    // for that.
    PROCESS_INFORMATION info{};
    NamedSleeper(const std::wstring& path) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        // For a second sleeper on the same path this copy fails, because a running program's file
        // cannot be overwritten, and the process starts from the file already there.
        CopyFileW((std::wstring(system) + L"\\cmd.exe").c_str(), path.c_str(), FALSE);
        // Kept in a writable string because CreateProcessW may change the command line buffer it
        // is given.
        std::wstring line = L"\"" + path + L"\" /c ping -n 30 127.0.0.1 >nul";
        STARTUPINFOW si{sizeof(si)};
        CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                       &info);
    }
    ~NamedSleeper() {
        if (info.hProcess) {
            TerminateProcess(info.hProcess, 1);
            // TerminateProcess returns before the process is gone, and its file cannot be deleted
            // until then. The scratch folder is declared before the sleeper and so destroyed after
            // it.
            WaitForSingleObject(info.hProcess, 5000);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
    // Waits up to five seconds for the end first, since a process that still runs would give
    // STILL_ACTIVE instead of its code.
    DWORD ExitCode() const {
        WaitForSingleObject(info.hProcess, 5000);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
};

}  // namespace

TEST(ProcessUtils, FindsByNameIgnoringCaseAndKillsOnlyTheFirst) {
    ScratchFolder folder(L"proc");
    // The process id in the name keeps test runs at the same time from finding each other's
    // sleepers.
    const std::wstring name = L"MarloProbe" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    NamedSleeper first(folder.File(name));
    ASSERT_NE(first.info.hProcess, nullptr);
    NamedSleeper second(folder.File(L"copy\\..\\" + name));  // same file, same name
    ASSERT_NE(second.info.hProcess, nullptr);

    std::wstring upper = name;
    CharUpperW(upper.data());
    PROCESSENTRY32W entry{};
    ASSERT_TRUE(FindProcessByName(upper.c_str(), &entry));
    EXPECT_EQ(lstrcmpiW(entry.szExeFile, name.c_str()), 0);
    EXPECT_NE(entry.th32ProcessID, 0u);

    ASSERT_TRUE(KillProcessByName(name.c_str(), 1234));
    const DWORD killed = entry.th32ProcessID;
    // Either sleeper may come first in the process list, so the id found above tells which one
    // should have ended. This relies on the kill taking the same first match as the search.
    NamedSleeper& victim = (first.info.dwProcessId == killed) ? first : second;
    NamedSleeper& survivor = (first.info.dwProcessId == killed) ? second : first;
    EXPECT_EQ(victim.ExitCode(), 1234u);
    // A wait of zero that times out shows that the other process is still running.
    EXPECT_EQ(WaitForSingleObject(survivor.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// Names are equal when they are equal ignoring case, code unit by code unit; a linguistic
// comparison would also take "ss" for "ß" and skip soft hyphens, and so end another program.
TEST(ProcessUtils, NamesAreComparedOrdinallyIgnoringCase) {
    ScratchFolder folder(L"proc-ordinal");
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    struct Case {
        std::wstring running, searched;
        bool found;
    };
    const Case cases[] = {
        {L"marlo_stra\u00DFe" + tag + L".exe", L"MARLO_STRA\u00DFE" + tag + L".EXE", true},
        {L"marlo_stra\u00DFe" + tag + L".exe", L"marlo_strasse" + tag + L".exe", false},
        {L"marlo\u00ADsoft" + tag + L".exe", L"marlosoft" + tag + L".exe", false},
        {L"marlo_\u00C6" + tag + L".exe", L"marlo_ae" + tag + L".exe", false},
        {L"marlo_\u00E6" + tag + L".exe", L"MARLO_\u00C6" + tag + L".EXE", true},
    };
    for (const Case& c : cases) {
        // This sleeper ends with its pass of the loop, so the first two cases can use the same
        // file name.
        NamedSleeper running(folder.File(c.running));
        ASSERT_NE(running.info.hProcess, nullptr);
        EXPECT_EQ(FindProcessByName(c.searched.c_str()), c.found) << testing::PrintToString(c.searched);
    }
}

TEST(ProcessUtils, UnknownNameIsNotFound) {
    EXPECT_FALSE(FindProcessByName(L"no-such-program-here.exe"));
    EXPECT_FALSE(KillProcessByName(L"no-such-program-here.exe", 0));
}

TEST(ProcessUtils, RunHiddenWaitsAndReadsTheExitCode) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    EXPECT_EQ(RunHidden(cmd, L"/c exit 7", true, 5000), 7u);
    // Without the wait there is no exit code to read, so the same command gives 0 instead of 7.
    EXPECT_EQ(RunHidden(cmd, L"/c exit 7", false), 0u);
    EXPECT_EQ(RunHidden(L"C:\\no\\such\\program.exe", L"x", true, 5000), 0u);
}

TEST(ProcessUtils, RunHiddenRefusesCommandsLongerThanItsBuffer) {
    ScratchFolder folder(L"runhidden");
    const std::wstring marker = folder.File(L"ran.txt");
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    // If the command were cut to fit and run anyway, the echo at its front would still create the
    // marker file. The 300 letters after `rem` are a remark to cmd.exe and only add length.
    const std::wstring args = L"/c echo x > \"" + marker + L"\" & rem " + std::wstring(300, L'a');
    DebugOutputCapture capture;
    EXPECT_EQ(RunHidden(cmd, args, true, 5000), 0u);
    EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(capture.Lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks how the line
    // begins.
    EXPECT_EQ(capture.Lines()[0].rfind("[RunHidden] command line too long", 0), 0u);
}
