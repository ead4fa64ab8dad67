/*
 * Runs real system programs through HiddenProcess and checks that the outcomes are told apart:
 * ended with an exit code, still running when the wait is over, or never started, with the
 * system's error as the code. It also checks an object whose process was handed over and one made
 * for a start that was refused. The tests need cmd.exe and ping.exe in the system folder.
 */
#include "common/HiddenProcess.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestPaths.h"

namespace {

std::wstring SystemProgram(const wchar_t* name) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\" + name;
}

}  // namespace

TEST(HiddenProcess, TellsAnEndWithZeroFromAStartThatFailed) {
    const std::wstring cmd = SystemProgram(L"cmd.exe");
    const std::wstring missing = SystemProgram(L"no-such-program-here.exe");
    struct Case {
        const char* what;
        HiddenStart start;
        ProcessEnd::Kind kind;
        // The exit code when `kind` is Exited, the system's start error when it is NotStarted. The
        // kind must be looked at first, since the number alone does not say which of the two it
        // is.
        DWORD code;
    } cases[] = {
        {"exit 0", {L"\"" + cmd + L"\" /c exit 0"}, ProcessEnd::Exited, 0},
        {"exit 7", {L"\"" + cmd + L"\" /c exit 7"}, ProcessEnd::Exited, 7},
        {"the application named apart from the command line", {L"anything /c exit 3", cmd.c_str()}, ProcessEnd::Exited, 3},
        {"a missing program", {L"\"" + missing + L"\" x"}, ProcessEnd::NotStarted, ERROR_FILE_NOT_FOUND},
        {"a missing application", {L"x", missing.c_str()}, ProcessEnd::NotStarted, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const HiddenProcess process = HiddenProcess::Start(c.start);
        EXPECT_EQ(process.Started(), c.kind != ProcessEnd::NotStarted) << c.what;
        const ProcessEnd end = process.Wait(10000);
        EXPECT_EQ(end.kind, c.kind) << c.what;
        EXPECT_EQ(end.code, c.code) << c.what;
        if (c.kind == ProcessEnd::NotStarted) {
            EXPECT_EQ(process.StartError(), c.code) << c.what;
            EXPECT_EQ(process.ProcessId(), 0u) << c.what;
        } else {
            EXPECT_EQ(process.StartError(), 0u) << c.what;
            EXPECT_NE(process.ProcessId(), 0u) << c.what;
        }
    }
}

TEST(HiddenProcess, ABoundedWaitSaysTheProgramStillRuns) {
    // Thirty pings go out about a second apart, so the program is still running long after the 200
    // ms wait below.
    HiddenProcess process = HiddenProcess::Start({L"\"" + SystemProgram(L"ping.exe") + L"\" -n 30 127.0.0.1"});
    ASSERT_TRUE(process.Started());
    const ProcessEnd running = process.Wait(200);
    EXPECT_EQ(running.kind, ProcessEnd::StillRunning);
    // STILL_ACTIVE is the ordinary number 259, which a program could also exit with, so the kind
    // is what settles the matter.
    EXPECT_EQ(running.code, static_cast<DWORD>(STILL_ACTIVE));
    ASSERT_TRUE(TerminateProcess(process.Process(), 5));
    EXPECT_TRUE(process.Wait(5000).ExitedWith(5));

    // Handed over, the process belongs to the new owner; this object has none left.
    UniqueHandle taken = process.TakeProcess();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(process.Started());
    EXPECT_EQ(process.Wait(0).kind, ProcessEnd::NotStarted);
}

TEST(HiddenProcess, RunsInTheFolderItIsGiven) {
    ScratchFolder folder(L"hiddenprocess");
    // The relative name here.txt is resolved against the child's current folder, so the file
    // appears in the scratch folder only if that folder was passed on.
    const HiddenProcess process =
        HiddenProcess::Start({L"\"" + SystemProgram(L"cmd.exe") + L"\" /c echo x> here.txt", nullptr, folder.Path().c_str()});
    ASSERT_TRUE(process.Wait(10000).ExitedWith(0));
    EXPECT_NE(GetFileAttributesW(folder.File(L"here.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(HiddenProcess, ARefusedStartKeepsItsReason) {
    // The given error must come back both as the start error and as the code of a wait, just as
    // for a start that the system turned down.
    const HiddenProcess refused = HiddenProcess::Refused(ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(refused.Started());
    EXPECT_EQ(refused.StartError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    const ProcessEnd end = refused.Wait(0);
    EXPECT_EQ(end.kind, ProcessEnd::NotStarted);
    EXPECT_EQ(end.code, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}
