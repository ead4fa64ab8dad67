/*
 * Checks the launcher's steps around the install: writing ver.ini, building the client's command
 * line and starting it, restricting the DLL search, and waiting for processes to exit. The tests
 * work on real files, modules and processes, and they read results back through Windows rather
 * than from the launcher's own state. The DLL and wait tests depend on their order of steps, as
 * each first sets up the condition that gives its later checks meaning.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/UniqueHandle.h"
#include "launcher/ClientStart.h"
#include "launcher/CloseRunning.h"
#include "launcher/InstalledSettings.h"
#include "launcher/LauncherRun.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

std::wstring ReadKey(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    wchar_t value[128] = {};
    GetPrivateProfileStringW(section, key, L"<none>", value, 128, file.c_str());
    return value;
}

}  // namespace

TEST(InstalledSettings, ReplacesThePayloadValuesAndKeepsOtherKeys) {
    ScratchFolder folder(L"settings");
    const std::wstring file = folder.File(L"ver.ini");
    // KernelType is absent, so it has to be added, while Edition and SpeedType are replaced. The
    // second section repeats the key Edition to show that the write stays within its section.
    ASSERT_TRUE(WriteFileBytes(file, "[QuellanSpeed]\r\nEdition = marlo\r\nSpeedType = 5\r\nip=10.0.0.2\r\n"
                                     "[Other]\r\nEdition=keep\r\n"));
    WriteInstalledSettings(folder.Path());
    EXPECT_EQ(ReadKey(file, L"QuellanSpeed", L"Edition"), L"zizura");
    EXPECT_EQ(ReadKey(file, L"QuellanSpeed", L"SpeedType"), L"0");
    EXPECT_EQ(ReadKey(file, L"QuellanSpeed", L"KernelType"), L"0");
    EXPECT_EQ(ReadKey(file, L"QuellanSpeed", L"ip"), L"10.0.0.2");
    EXPECT_EQ(ReadKey(file, L"Other", L"Edition"), L"keep");
}

TEST(InstalledSettings, CreatesTheFileWhenMissing) {
    ScratchFolder folder(L"settings");
    WriteInstalledSettings(folder.Path());
    const std::wstring file = folder.File(L"ver.ini");
    EXPECT_EQ(ReadKey(file, L"QuellanSpeed", L"Edition"), L"zizura");
    EXPECT_EQ(ReadKey(file, L"QuellanSpeed", L"SpeedType"), L"0");
    EXPECT_EQ(ReadKey(file, L"QuellanSpeed", L"KernelType"), L"0");
}

TEST(ClientStart, CommandLineQuotesThePath) {
    // With no arguments, the space after the closing quote remains.
    EXPECT_EQ(ClientCommandLine(L"C:\\Program Files\\Marlo加速器\\", L""),
              L"\"C:\\Program Files\\Marlo加速器\\Marlo加速.exe\" ");
    // Arguments pass through unchanged, double space and inner quotes included.
    EXPECT_EQ(ClientCommandLine(L"C:\\Program Files\\Marlo加速器\\", L"a  \"b c\""),
              L"\"C:\\Program Files\\Marlo加速器\\Marlo加速.exe\" a  \"b c\"");
}

TEST(ClientStart, MissingClientIsLoggedWithTheError) {
    ScratchFolder folder(L"start");
    DebugOutputCapture capture;
    EXPECT_FALSE(StartClient(folder.Path(), L"x"));
    // The scratch folder holds no client, hence error 2, ERROR_FILE_NOT_FOUND. The text is spelled
    // as bytes so that it does not depend on the encoding of the source.
    const std::vector<std::string> expected = {"[Logic] \xC6\xF4\xB6\xAFMarlo\xBC\xD3\xCB\xD9\xC6\xF7\xCA\xA7\xB0\xDC: 2 \n"};
    EXPECT_EQ(capture.Lines(), expected);
}

TEST(DllSearch, PlantedLibraryBesideTheProgramIsNotLoaded) {
    // Before the restriction the program's own folder is searched: the DLL is found there.
    HMODULE planted = LoadLibraryW(L"marlo_planted.dll");
    // Proves that the DLL is there to be found; otherwise the failed load further down could just
    // mean a missing file.
    ASSERT_NE(planted, nullptr);
    FreeLibrary(planted);
    // LoadLibraryW returns a module that is already loaded without searching for it, so the DLL
    // has to be fully unloaded first.
    ASSERT_EQ(GetModuleHandleW(L"marlo_planted.dll"), nullptr);

    RestrictDllSearch();
    EXPECT_EQ(LoadLibraryW(L"marlo_planted.dll"), nullptr);
    // A system library must still load, which shows that the restriction does not block every
    // search by bare name.
    HMODULE system = LoadLibraryW(L"version.dll");
    EXPECT_NE(system, nullptr);
    if (system) FreeLibrary(system);
}

// The close step's wait: it returns once every process has exited, and gives up after its
// bound when one has not.
TEST(WaitUntilExited, WaitsForEveryProcessUpToTheBound) {
    ScratchFolder folder(L"wait-exit");
    const std::wstring sleeper = folder.File(L"wait_sleeper.exe");
    ASSERT_TRUE(CopyFileW((TestExeFolder() + L"launcher_test_sleeper.exe").c_str(), sleeper.c_str(), FALSE));
    auto start = [&] {
        // CreateProcessW may write to its command line, so it gets a mutable string rather than a
        // literal.
        std::wstring line = L"\"" + sleeper + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(sleeper.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info)) {
            return UniqueHandle();
        }
        CloseHandle(info.hThread);
        return UniqueHandle(info.hProcess);
    };
    std::vector<UniqueHandle> processes;
    processes.push_back(start());
    // The wait has to skip an empty handle rather than fail on it.
    processes.push_back(UniqueHandle());  // a name that was not running
    processes.push_back(start());
    ASSERT_TRUE(processes[0] && processes[2]);

    // Both end 300 ms from now, one after the other.
    std::thread ender([&] {
        Sleep(300);
        TerminateProcess(processes[0].Get(), 0);
        Sleep(100);
        TerminateProcess(processes[2].Get(), 0);
    });
    const DWORD before = GetTickCount();
    EXPECT_TRUE(WaitUntilExited(processes, 10000));
    const DWORD waited = GetTickCount() - before;
    ender.join();
    // The exits come at about 300 and 400 ms. A wait that returned after the first would fall
    // below 350, and one that sat out its bound would exceed 5000.
    EXPECT_GE(waited, 350u);
    EXPECT_LT(waited, 5000u);

    std::vector<UniqueHandle> stuck;
    stuck.push_back(start());
    ASSERT_TRUE(stuck[0]);
    const DWORD stuckBefore = GetTickCount();
    EXPECT_FALSE(WaitUntilExited(stuck, 500));
    // The 50 ms of slack allows for the coarse steps of GetTickCount. The unsigned difference
    // stays right when the counter wraps.
    EXPECT_GE(GetTickCount() - stuckBefore, 450u);
    TerminateProcess(stuck[0].Get(), 0);
    // TerminateProcess returns before the process has gone, and a running program's file cannot be
    // deleted.
    WaitForSingleObject(stuck[0].Get(), 5000);

    // With nothing to wait for, the result is true even with a bound of zero.
    EXPECT_TRUE(WaitUntilExited({}, 0));
}
