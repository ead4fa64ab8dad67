// Whole runs of launcher processes carrying test payloads, against the real install folder.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "launcher/CloseRunning.h"
#include "launcher/tests/DbwinListener.h"
#include "launcher/tests/TreeCompare.h"
#include "tests/support/TestPaths.h"

namespace {

// The tests delete this folder before and after each run, so a real installation there is lost,
// and two of these tests cannot run at the same time.
const std::wstring Install = L"C:\\Program Files\\Marlo加速器\\";
const std::string KillLine = "[Logic] Kill Process \n";
const std::string QuitLine = "[Logic] SendMessage Quit \n";
// Written as code page 936 bytes, the form in which the line arrives, so the match does not depend
// on the compiler's character set. The M ends the escape before it because it is not a hexadecimal
// digit.
const std::string StartedLine = "[Logic] \xC6\xF4\xB6\xAFMarlo\xBC\xD3\xCB\xD9\xC6\xF7\xB3\xC9\xB9\xA6 \n";  // 启动Marlo加速器成功

struct ClientRecord {
    bool found = false;
    std::wstring commandLine, folder, show;
};

struct ProcessRun {
    // Stays 1234 when the copy, the start or the wait in Run fails, so such a run cannot be taken
    // for one that exited with 0.
    DWORD exitCode = 1234;
    std::vector<std::string> lines;
};

std::wstring ReadKey(const wchar_t* key) {
    wchar_t value[128] = {};
    GetPrivateProfileStringW(L"QuellanSpeed", key, L"<none>", value, 128, (Install + L"ver.ini").c_str());
    return value;
}

UniqueHandle StartProgram(const std::wstring& path) {
    // CreateProcessW may write into its command line, so it gets a string of its own that can be
    // changed.
    std::wstring line = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return UniqueHandle();
    }
    CloseHandle(info.hThread);
    // The caller owns the process handle; an empty one means the start failed.
    return UniqueHandle(info.hProcess);
}

class LauncherRun : public ::testing::Test {
protected:
    ScratchFolder scratch{L"run"};
    // The space and the Chinese characters put quoting and the conversion to ANSI to the test in
    // every run.
    std::wstring launcherFolder = scratch.File(L"下载 目录\\");
    std::wstring record = scratch.File(L"client-record.txt");
    DbwinListener dbwin;

    void SetUp() override {
        ASSERT_TRUE(dbwin.IsListening());
        RemoveTree(Install);
        ASSERT_TRUE(CreateDirectoryW(launcherFolder.c_str(), nullptr));
        // Set in this process and handed down by inheritance, since Run gives CreateProcessW no
        // environment block of its own.
        SetEnvironmentVariableW(L"MARLO_STANDIN_RECORD", record.c_str());
    }
    void TearDown() override { RemoveTree(Install); }

    // Runs a copy of a test launcher from a folder of its own, as a download would.
    ProcessRun Run(const std::wstring& program, const std::wstring* arguments) {
        ProcessRun run;
        const std::wstring path = launcherFolder + L"Marlo加速器.exe";
        if (!CopyFileW((TestExeFolder() + program).c_str(), path.c_str(), FALSE)) return run;
        std::wstring line = L"\"" + path + L"\"";
        // A null pointer leaves the command line as just the quoted path, without even a trailing
        // space.
        if (arguments) line += L" " + *arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            return run;
        }
        UniqueHandle process(info.hProcess);
        UniqueHandle thread(info.hThread);
        if (WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) {
            // A launcher that hangs is ended after 60 seconds. The run is returned with 1234 and
            // no lines, not with 99.
            TerminateProcess(process.Get(), 99);
            return run;
        }
        GetExitCodeProcess(process.Get(), &run.exitCode);
        // The process handle is still open here, so the system cannot give the id to another
        // process while its lines are being collected.
        run.lines = dbwin.LinesOf(info.dwProcessId);
        return run;
    }

    ClientRecord WaitForClient() {
        ClientRecord result;
        // Polls for up to 200 * 50 ms, 10 seconds, because the client runs on its own and may
        // write its record after the launcher has exited.
        for (int i = 0; i < 200 && !FileExists(record); ++i) Sleep(50);
        const std::string bytes = ReadFileBytes(record);
        if (bytes.empty()) return result;
        // The record is three lines, each ended by a line break. In "ab\ncd\nef\n" the breaks are
        // at 2, 5 and 8, so the folder is 2 characters from 3 and the show value 2 characters from
        // 6.
        const size_t first = bytes.find('\n');
        const size_t second = bytes.find('\n', first + 1);
        const size_t third = bytes.find('\n', second + 1);
        if (third == std::string::npos) return result;
        result.found = true;
        result.commandLine = Utf8ToWide(bytes.substr(0, first));
        result.folder = Utf8ToWide(bytes.substr(first + 1, second - first - 1));
        result.show = Utf8ToWide(bytes.substr(second + 1, third - second - 1));
        return result;
    }

    void ExpectSettingsWritten() {
        EXPECT_EQ(ReadKey(L"Edition"), L"zizura");
        EXPECT_EQ(ReadKey(L"SpeedType"), L"0");
        EXPECT_EQ(ReadKey(L"KernelType"), L"0");
    }

    void ExpectOnlyTheLauncherLeft() {
        const TreeContent left = ReadFolderTree(launcherFolder);
        // A single file means that the temporary archive was deleted again, after failed installs
        // too.
        ASSERT_EQ(left.files.size(), 1u);
        EXPECT_EQ(left.files.begin()->first, L"Marlo加速器.exe");
    }

    // "[Logic] Zip File <launcher folder>jsq_temp_<ticks>.zip ERR : <code> \n"
    void ExpectZipError(const std::string& line, int code) {
        const std::string prefix = "[Logic] Zip File " + WideToAnsi(launcherFolder) + "jsq_temp_";
        // The folder is compared as plain text and only the rest by expression, because the
        // backslashes in the path would act as escapes in a regex.
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        const std::string rest = line.substr(prefix.size());
        // The minus sign is optional because the tick count is printed as a signed number: it
        // turns negative at 2^31 ms, after about 24.9 days of uptime.
        EXPECT_TRUE(std::regex_match(rest, std::regex("-?[0-9]+\\.zip ERR : " + std::to_string(code) + " \n")))
            << rest;
    }
};

TEST_F(LauncherRun, InstallsThePayloadWritesSettingsAndStartsTheClient) {
    ASSERT_TRUE(CreateDirectoryW(Install.c_str(), nullptr));
    // Both files exist in the payload too. The 5000 bytes would show a replacement that leaves an
    // old tail, and the ip key would show a ver.ini that was kept.
    ASSERT_TRUE(WriteFileBytes(Install + L"long.txt", std::string(5000, 'L')));
    ASSERT_TRUE(WriteFileBytes(Install + L"ver.ini", "[QuellanSpeed]\r\nEdition=other\r\nip=10.1.2.3\r\n"));
    const std::wstring arguments = L"shortcut";
    const ProcessRun run = Run(L"launcher_test_full.exe", &arguments);
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> expected = {KillLine, StartedLine};
    EXPECT_EQ(run.lines, expected);

    // Times first: reading the files below moves their last-access time.
    SYSTEMTIME created{}, accessed{}, written{};
    ASSERT_TRUE(LocalFileTimes(Install + L"dated.txt", created, accessed, written));
    for (const SYSTEMTIME& t : {created, accessed, written}) {
        EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}),
                  std::vector<int>({2018, 3, 9, 10, 26, 22}));
    }

    TreeContent payload;
    ASSERT_TRUE(ReadArchiveTree(TestExeFolder() + L"launcher_test_full.zip", payload));
    TreeContent installed = ReadFolderTree(Install);
    EXPECT_EQ(installed.folders, payload.folders);
    ASSERT_EQ(installed.files.count(L"ver.ini"), 1u);
    // The launcher changes ver.ini after extraction, so it is left out on both sides; all other
    // files must match the payload byte for byte.
    installed.files.erase(L"ver.ini");
    payload.files.erase(L"ver.ini");
    EXPECT_EQ(installed.files, payload.files);  // long.txt included: replaced, not overwritten in part
    ExpectSettingsWritten();
    wchar_t ip[32] = {};
    GetPrivateProfileStringW(L"QuellanSpeed", L"ip", L"", ip, 32, (Install + L"ver.ini").c_str());
    EXPECT_STREQ(ip, L"");  // the payload's copy replaced the old file before the keys were set


    const ClientRecord client = WaitForClient();
    ASSERT_TRUE(client.found);
    EXPECT_EQ(client.commandLine, L"\"" + Install + L"Marlo加速.exe\" shortcut");
    EXPECT_EQ(client.folder, L"C:\\Program Files\\Marlo加速器");
    EXPECT_EQ(client.show, L"hidden");
    ExpectOnlyTheLauncherLeft();
}

// LauncherRun already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LauncherArguments : public LauncherRun, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(LauncherArguments, ReachTheClientUnchanged) {
    const std::wstring arguments = GetParam();
    // The empty parameter stands for a start without arguments. The client's command line still
    // has a space after the quoted path then, which the check below expects.
    const ProcessRun run = Run(L"launcher_test_full.exe", arguments.empty() ? nullptr : &arguments);
    EXPECT_EQ(run.exitCode, 0u);
    const ClientRecord client = WaitForClient();
    ASSERT_TRUE(client.found);
    EXPECT_EQ(client.commandLine, L"\"" + Install + L"Marlo加速.exe\" " + arguments);
}

// Double spaces, a tab, escaped quotes and an empty argument would be altered if the launcher
// split the arguments and joined them again, so the text has to be passed on as it is.
INSTANTIATE_TEST_SUITE_P(Table, LauncherArguments,
                         ::testing::Values(L"", L"shortcut", L"a  \"b c\"\t加速 --x=1 \\\"q\\\" \"\""));

// A window like the client's, on its own thread, that counts the quit messages it gets.
class FakeClientWindow {
public:
    FakeClientWindow() {
        thread_ = std::thread([this] { Run(); });
        // The first window of a process under Wine can take seconds while the suite runs.
        for (int i = 0; i < 3000 && !created_; ++i) Sleep(10);
    }
    ~FakeClientWindow() {
        // WM_QUIT makes GetMessageW return 0 and ends the loop in Run, so the window is destroyed
        // on the thread that created it, as DestroyWindow requires.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool Ready() const { return ready_; }
    int QuitMessages() const { return quitMessages_; }
    bool ParametersWereZero() const { return parametersZero_; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == 3029) {
            // The pointer is stored only after CreateWindowExW has returned, so it is read for
            // this message alone and not for those sent during creation.
            auto* self = reinterpret_cast<FakeClientWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            ++self->quitMessages_;
            if (wParam != 0 || lParam != 0) self->parametersZero_ = false;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    void Run() {
        threadId_ = GetCurrentThreadId();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"CWechatLoginWnd";
        RegisterClassW(&windowClass);
        HWND window = CreateWindowExW(0, L"CWechatLoginWnd", L"Marlo加速", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before "ready"
        // Set before created_, because the constructor waits for created_ and Ready is read after
        // that. created_ is set even when the window failed, which spares the full 30-second wait.
        ready_ = window != nullptr;
        created_ = true;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        DestroyWindow(window);
    }

    // Started in the constructor's body, not in an initializer, because Run uses members declared
    // after this one.
    std::thread thread_;
    DWORD threadId_ = 0;
    std::atomic<bool> created_{false};
    std::atomic<bool> ready_{false};
    std::atomic<int> quitMessages_{0};
    std::atomic<bool> parametersZero_{true};
};

TEST_F(LauncherRun, RunningClientWindowIsAskedToQuit) {
    FakeClientWindow client;
    ASSERT_TRUE(client.Ready());
    const ProcessRun run = Run(L"launcher_test_full.exe", nullptr);
    EXPECT_EQ(run.exitCode, 0u);
    // The quit line comes first and only when a window was found; the runs without one expect just
    // the other two lines.
    const std::vector<std::string> expected = {QuitLine, KillLine, StartedLine};
    EXPECT_EQ(run.lines, expected);
    EXPECT_EQ(client.QuitMessages(), 1);
    EXPECT_TRUE(client.ParametersWereZero());
}

TEST_F(LauncherRun, OnlyTheFirstProcessOfEachNameIsEnded) {
    const std::wstring plugin = scratch.File(L"QuellanSpeed.dat");
    const std::wstring dialer = scratch.File(L"SpeedUpQn.exe");
    ASSERT_TRUE(CopyFileW((TestExeFolder() + L"launcher_test_sleeper.exe").c_str(), plugin.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestExeFolder() + L"launcher_test_sleeper.exe").c_str(), dialer.c_str(), FALSE));
    // Two processes of one name and one of another, so ending one per name leaves exactly one of
    // the pair running.
    UniqueHandle plugins[2] = {StartProgram(plugin), StartProgram(plugin)};
    UniqueHandle dialerProcess = StartProgram(dialer);
    ASSERT_TRUE(plugins[0] && plugins[1] && dialerProcess);

    const ProcessRun run = Run(L"launcher_test_full.exe", nullptr);
    EXPECT_EQ(run.exitCode, 0u);

    const HANDLE both[2] = {plugins[0].Get(), plugins[1].Get()};
    // Either of the two may be the one ended, so the wait returns its index, 0 or 1. A timeout
    // gives 258 and fails the next check.
    const DWORD ended = WaitForMultipleObjects(2, both, FALSE, 5000) - WAIT_OBJECT_0;
    ASSERT_LT(ended, 2u);
    DWORD code = 1234;
    GetExitCodeProcess(both[ended], &code);
    EXPECT_EQ(code, 0u);
    // The other one must still be running after a further second, so a timeout is the wanted
    // result.
    EXPECT_EQ(WaitForSingleObject(both[1 - ended], 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(WaitForSingleObject(dialerProcess.Get(), 5000), WAIT_OBJECT_0);
    GetExitCodeProcess(dialerProcess.Get(), &code);
    EXPECT_EQ(code, 0u);
    // The survivor is ended and waited for, because a running program's file cannot be deleted
    // with the scratch folder.
    TerminateProcess(both[1 - ended], 1);
    WaitForSingleObject(both[1 - ended], 5000);
}

// Every program the close step ends has really exited when the step returns, so none of
// them still holds its file when extraction starts; the running client from the install
// folder is replaced.
TEST_F(LauncherRun, EndedProgramsHaveExitedBeforeTheInstall) {
    ASSERT_TRUE(CreateDirectoryW(Install.c_str(), nullptr));
    const std::wstring sleeper = TestExeFolder() + L"launcher_test_sleeper.exe";
    const std::wstring programs[] = {Install + L"Marlo加速.exe", scratch.File(L"QuellanSpeed.dat"),
                                     scratch.File(L"SpeedUpQn.exe"), scratch.File(L"Marlo集市.exe")};
    for (const std::wstring& program : programs) ASSERT_TRUE(CopyFileW(sleeper.c_str(), program.c_str(), FALSE));
    std::vector<UniqueHandle> running;
    for (const std::wstring& program : programs) {
        running.push_back(StartProgram(program));
        ASSERT_TRUE(running.back());
    }
    // Called directly in this process, so the state can be checked the moment it returns, with no
    // launcher run in between.
    CloseRunningPrograms();
    for (size_t i = 0; i < running.size(); ++i) {
        // A wait of 0 only asks whether the process has exited by now. The longer wait after it
        // gives a late one time to let go of its file before the test goes on.
        EXPECT_EQ(WaitForSingleObject(running[i].Get(), 0), WAIT_OBJECT_0) << testing::PrintToString(programs[i]);
        WaitForSingleObject(running[i].Get(), 5000);
    }

    // Started again so that the client's file in the install folder is in use when the launcher
    // runs. The absence of a zip error line and the payload's bytes in that file show that it was
    // replaced.
    UniqueHandle client = StartProgram(programs[0]);
    ASSERT_TRUE(client);
    const ProcessRun run = Run(L"launcher_test_full.exe", nullptr);
    const std::vector<std::string> expected = {KillLine, StartedLine};
    EXPECT_EQ(run.lines, expected);
    TreeContent payload;
    ASSERT_TRUE(ReadArchiveTree(TestExeFolder() + L"launcher_test_full.zip", payload));
    EXPECT_EQ(ReadFileBytes(programs[0]), payload.files[L"Marlo加速.exe"]);
    EXPECT_TRUE(WaitForClient().found);
}

TEST_F(LauncherRun, FileHeldOpenStopsTheInstallButTheClientStarts) {
    ASSERT_TRUE(CreateDirectoryW(Install.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(Install + L"long.txt", "held by another program"));
    // Opened without sharing, so extraction cannot replace the file until Reset below, which must
    // come before the content is read.
    UniqueFile held(CreateFileW((Install + L"long.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    const ProcessRun run = Run(L"launcher_test_full.exe", nullptr);
    held.Reset();
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[0], KillLine);
    ExpectZipError(run.lines[1], ERROR_SHARING_VIOLATION);
    EXPECT_EQ(run.lines[2], StartedLine);

    // Entries before the held file are in place, those after it are not.
    EXPECT_TRUE(FileExists(Install + L"Marlo加速.exe"));
    EXPECT_TRUE(FileExists(Install + L"说明.txt"));
    EXPECT_EQ(ReadFileBytes(Install + L"long.txt"), "held by another program");
    EXPECT_FALSE(FolderExists(Install + L"子目录"));
    EXPECT_FALSE(FileExists(Install + L"zlast.txt"));
    ExpectSettingsWritten();
    const ClientRecord client = WaitForClient();
    ASSERT_TRUE(client.found);
    // Started without arguments, the client still gets the space after its quoted path.
    EXPECT_EQ(client.commandLine, L"\"" + Install + L"Marlo加速.exe\" ");
    ExpectOnlyTheLauncherLeft();
}

TEST_F(LauncherRun, HostileEntryWritesNothingOutsideTheInstallFolder) {
    const std::wstring outside = L"C:\\Program Files\\marlo-escape.txt";
    // Clears a file left by an earlier run, which would otherwise look like an escape in this one.
    DeleteFileW(outside.c_str());
    const ProcessRun run = Run(L"launcher_test_hostile.exe", nullptr);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.lines.size(), 3u);
    ExpectZipError(run.lines[1], ERROR_INVALID_NAME);
    EXPECT_FALSE(FileExists(outside));
    EXPECT_FALSE(FileExists(Install + L"after.txt"));
    // SetUp emptied the install folder, so a client that starts must have been extracted from an
    // entry ahead of the refused one.
    EXPECT_TRUE(WaitForClient().found);
    ExpectOnlyTheLauncherLeft();
}

TEST_F(LauncherRun, WithoutPayloadSettingsAreStillWrittenAndTheClientStarted) {
    ASSERT_TRUE(CreateDirectoryW(Install.c_str(), nullptr));
    // With no payload nothing is extracted, so the client to be started has to be put in place
    // beforehand.
    ASSERT_TRUE(CopyFileW((TestExeFolder() + L"standin_client.exe").c_str(), (Install + L"Marlo加速.exe").c_str(), FALSE));
    const ProcessRun run = Run(L"launcher_test_nopayload.exe", nullptr);
    EXPECT_EQ(run.exitCode, 0u);
    // 1812 is ERROR_RESOURCE_DATA_NOT_FOUND, the result of searching an image that has no
    // resources. No zip line follows, because there is no archive to extract.
    const std::vector<std::string> expected = {KillLine, "[Logic] FindResource Err : 1812 \n", StartedLine};
    EXPECT_EQ(run.lines, expected);
    ExpectSettingsWritten();
    EXPECT_TRUE(WaitForClient().found);
}

}  // namespace
