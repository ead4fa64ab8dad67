// The client program as a process: start-up, the single instance and its hand-over, the
// "shortcut" argument, the launcher's quit message. The page is served from this process at
// the build's page address.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "client/app/SingleInstance.h"
#include "client/app/tests/PageServer.h"
#include "common/Contract.h"
#include "common/UniqueHandle.h"
#include "tests/support/TestPaths.h"

namespace {

// PagePath keeps only the path of the page address, so this port has to agree with the one in
// BuildSettings::PageBaseUrl.
constexpr unsigned short PagePort = 18080;
const std::wstring InstallIni = std::wstring(InstallFolderW) + L"ver.ini";

std::string PagePath() {
    std::string base = BuildSettings::PageBaseUrl;
    return base.substr(base.find('/', base.find("://") + 3)) + "newClientIndex.html";
}

// Class and title must both match, and hidden windows are found too. Returning TRUE keeps the
// enumeration going, so that a second client window would also be counted.
BOOL CALLBACK CollectClientWindow(HWND hwnd, LPARAM out) {
    wchar_t cls[64] = {}, title[64] = {};
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, title, 64);
    if (std::wstring(cls) == ClientWindowClassW && std::wstring(title) == ClientWindowTitleW)
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> ClientWindows() {
    std::vector<HWND> found;
    EnumWindows(CollectClientWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The condition is checked before the clock, so it is tried at least once even with a timeout of
// 0. Time spent inside it counts towards the timeout.
bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs) {
    for (DWORD start = GetTickCount(); !done(); Sleep(50))
        if (GetTickCount() - start > timeoutMs) return false;
    return true;
}

// A process that outlives the timeout is killed and reported as 99, so a hang fails the callers'
// comparison with 0 and leaves nothing running. 1234 remains if the exit code cannot be read.
DWORD ExitCodeAfter(HANDLE process, DWORD timeoutMs) {
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        return 99;
    }
    DWORD code = 1234;
    GetExitCodeProcess(process, &code);
    return code;
}

std::wstring ReadInstallKey(const wchar_t* key) {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(L"QuellanSpeed", key, L"<none>", value, 64, InstallIni.c_str());
    return value;
}

// Gives each test a folder with its own copy of the client, a page server and the handles of the
// processes it starts. TearDown ends the processes while the server and the folder still exist,
// since members are destroyed only afterwards.
class ClientProgram : public ::testing::Test {
protected:
    ScratchFolder folder{L"client program"};
    PageServer server{PagePort};
    std::vector<UniqueHandle> started;

    void SetUp() override {
        ASSERT_TRUE(server.IsListening());
        // The script is there to be noticed: its request shows that the page was parsed and not
        // merely fetched. Its relative address leads to /page.js only when the page lies at the
        // root of the server.
        server.Set(PagePath(), "text/html", "<html><head><script src=\"page.js\"></script></head></html>");
        server.Set("/page.js", "application/javascript", "var loaded = 1;");
        for (const wchar_t* file : {L"Marlo加速.exe", L"QnUiLib.dll"})
            ASSERT_TRUE(CopyFileW((TestExeFolder() + file).c_str(), (folder.Path() + file).c_str(), FALSE)) << file;
        // A client that is already running would take over the start made by the test, and the
        // checks would then look at the wrong window.
        ASSERT_TRUE(ClientWindows().empty()) << "a client is running already";
    }
    void TearDown() override {
        // 3029 is the quit message. Each process then has 15 s to leave before ExitCodeAfter kills
        // it; for one that has already ended the wait returns at once.
        for (HWND w : ClientWindows()) PostMessageW(w, 3029, 0, 0);
        for (UniqueHandle& p : started) ExitCodeAfter(p.Get(), 15000);
    }
    // The returned handle is borrowed: started owns it, so it must not be closed by the caller and
    // is valid only until started is cleared. Null means that no process was created.
    HANDLE Start(const std::wstring& arguments) {
        std::wstring exe = folder.Path() + L"Marlo加速.exe";
        std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{sizeof(startup)};
        PROCESS_INFORMATION info{};
        // CreateProcessW may write into the command line, hence the modifiable buffer of
        // line.data().
        if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(), &startup,
                            &info))
            return nullptr;
        CloseHandle(info.hThread);
        started.emplace_back(info.hProcess);
        return info.hProcess;
    }
    // The first instance, with its window shown and its page's script fetched.
    HWND StartFirst() {
        HANDLE first = Start(L"");
        if (!first) return nullptr;
        // The size check comes first, so the index is not used on an empty list.
        if (!WaitFor([] { return ClientWindows().size() == 1 && IsWindowVisible(ClientWindows()[0]); }, 30000)) return nullptr;
        if (!WaitFor([&] { return PageScriptFetched(); }, 30000)) return nullptr;
        return ClientWindows()[0];
    }
    // Looks at every request since the server began, so a second StartFirst in the same test
    // passes this step at once. A test that starts the client twice has to look from a later index
    // itself.
    bool PageScriptFetched() const {
        for (const std::string& path : server.Paths())
            if (path == "/page.js") return true;
        return false;
    }
};

}  // namespace

TEST_F(ClientProgram, SecondStartHandsOverToTheRunningWindowAndEnds) {
    HWND window = StartFirst();
    ASSERT_NE(window, nullptr);
    // Hidden in the tray and moved off-centre, as a user may have left it. The window shows
    // itself once more when its page has loaded, a moment after the script's fetch: hidden
    // and moved again until it stays so for a second.
    const auto leftHidden = [&] {
        ShowWindow(window, SW_HIDE);
        SetWindowPos(window, nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Sleep(1000);
        RECT at{};
        GetWindowRect(window, &at);
        return !IsWindowVisible(window) && at.left == 3 && at.top == 5;
    };
    ASSERT_TRUE(WaitFor(leftHidden, 15000));

    HANDLE second = Start(L"");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ExitCodeAfter(second, 20000), 0u);
    EXPECT_EQ(ClientWindows().size(), 1u) << "the second start made no window";
    // The second process may be gone before the first has handled the request to show itself, so
    // visibility is polled and not read once.
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(window) != FALSE; }, 5000));
    RECT r{};
    GetWindowRect(window, &r);
    MONITORINFO monitor{sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // Both halves are rounded down separately, and the expected value has to do the same. A work
    // area 1920 wide from 0 and a window of 801 give 960 - 400 = 560, where halving the difference
    // would give 559.
    EXPECT_EQ(r.left, work.left + (work.right - work.left) / 2 - (r.right - r.left) / 2);
    EXPECT_EQ(r.top, work.top + (work.bottom - work.top) / 2 - (r.bottom - r.top) / 2);
}

TEST_F(ClientProgram, AHungFirstInstanceDoesNotHoldTheSecond) {
    // A stand-in "running client": the instance event and a window of the client's class and
    // title on a thread that stops handling messages.
    bool otherRunning = false;
    // Holding this event is what makes the started client take itself for the second instance, so
    // the handle has to live until that process has ended.
    UniqueHandle event = CreateInstanceEvent(otherRunning);
    ASSERT_TRUE(event);
    ASSERT_FALSE(otherRunning);
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    UniqueHandle createdOwner(created);
    UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE releaseHandle = release.Get();
    // The window is created on this thread because a window's messages are handled by the thread
    // that made it. DestroyWindow also works only from there.
    std::thread hung([created, releaseHandle] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = ClientWindowClassW;
        RegisterClassW(&wc);
        HWND w = CreateWindowExW(0, ClientWindowClassW, ClientWindowTitleW, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        // Signalled only once the window exists, so the second client cannot look for it too
        // early.
        SetEvent(created);
        WaitForSingleObject(releaseHandle, 60000);  // not pumping: hung
        DestroyWindow(w);
    });
    WaitForSingleObject(created, 5000);
    DWORD start = GetTickCount();
    HANDLE second = Start(L"");
    ASSERT_NE(second, nullptr);
    DWORD code = ExitCodeAfter(second, 20000);
    DWORD took = GetTickCount() - start;
    SetEvent(releaseHandle);
    // Joined before TearDown looks for client windows: GetWindowTextW sends a message to a window
    // of its own process and would wait on this thread.
    hung.join();
    EXPECT_EQ(code, 0u);
    // 12 s leaves room for start-up around the send and lies below the 20 s at which ExitCodeAfter
    // would kill the process.
    EXPECT_LT(took, 12000u) << "bounded by the 5 s send";
}

TEST_F(ClientProgram, TheLaunchersQuitMessageEndsItAndFreesTheInstance) {
    HWND window = StartFirst();
    ASSERT_NE(window, nullptr);
    HANDLE process = started.back().Get();
    PostMessageW(window, 3029, 0, 0);
    EXPECT_EQ(ExitCodeAfter(process, 20000), 0u);
    EXPECT_TRUE(ClientWindows().empty());
    // Starts as true so that the check below passes only if the call really sets it to false.
    bool otherRunning = true;
    UniqueHandle event = CreateInstanceEvent(otherRunning);
    EXPECT_FALSE(otherRunning) << "the instance event was closed";
}

TEST_F(ClientProgram, OnlyTheExactShortcutArgumentWritesTheInstalledSettings) {
    CreateDirectoryW(InstallFolderW, nullptr);
    struct Case {
        std::wstring argument;
        bool writes;
    };
    for (const Case& c : {Case{L"shortcut", true}, Case{L"Shortcut", false}, Case{L"shortcut x", false}}) {
        // Known values are put in before each start, so a skipped write shows as the old value and
        // a round cannot pass on what the one before it wrote.
        WritePrivateProfileStringW(L"QuellanSpeed", L"Edition", L"before", InstallIni.c_str());
        WritePrivateProfileStringW(L"QuellanSpeed", L"SpeedType", L"7", InstallIni.c_str());
        WritePrivateProfileStringW(L"QuellanSpeed", L"KernelType", L"7", InstallIni.c_str());
        HANDLE process = Start(c.argument);
        ASSERT_NE(process, nullptr);
        ASSERT_TRUE(WaitFor([] { return ClientWindows().size() == 1; }, 30000));
        PostMessageW(ClientWindows()[0], 3029, 0, 0);
        // The settings are read only after the process has ended, so a write made at any point of
        // its run is seen.
        EXPECT_EQ(ExitCodeAfter(process, 20000), 0u);
        EXPECT_EQ(ReadInstallKey(L"Edition"), c.writes ? L"marlo" : L"before") << c.argument;
        EXPECT_EQ(ReadInstallKey(L"SpeedType"), c.writes ? L"0" : L"7") << c.argument;
        EXPECT_EQ(ReadInstallKey(L"KernelType"), c.writes ? L"0" : L"7") << c.argument;
        wchar_t own[64] = {};
        GetPrivateProfileStringW(L"QuellanSpeed", L"Edition", L"<none>", own, 64, (folder.Path() + L"ver.ini").c_str());
        EXPECT_STREQ(own, L"<none>") << "the client folder's file is not this step's";
    }
    DeleteFileW(InstallIni.c_str());
    // Removes the folder only if it is empty, so other content in it stays.
    RemoveDirectoryW(InstallFolderW);
}

// The statistics address is plain HTTP: an answer with no end, or one that declares 3 GB,
// must not end the client, whose page and window go on working.
TEST_F(ClientProgram, EndlessStatisticsAnswerLeavesTheClientAndItsPageWorking) {
    // The server looks up paths without their query, so this matches only if StatUrl has none.
    const std::string statPath = [] {
        std::string url = BuildSettings::StatUrl;
        return url.substr(url.find('/', url.find("://") + 3));
    }();
    // -1 leaves the length out. 3 GB is 3221225472, more than a signed 32-bit number holds.
    for (long long declared : {-1LL, 3LL * 1024 * 1024 * 1024}) {
        server.SetEndless(statPath, declared);
        // The baselines are taken before the start, so the second round does not count requests
        // and bytes of the first.
        const size_t requestsBefore = server.Paths().size();
        const unsigned long long sentBefore = server.EndlessBytesSent();
        auto requested = [&](const std::string& wanted) {
            const std::vector<std::string> paths = server.Paths();
            for (size_t i = requestsBefore; i < paths.size(); ++i)
                if (paths[i] == wanted) return true;
            return false;
        };
        HWND window = StartFirst();
        ASSERT_NE(window, nullptr) << declared;
        HANDLE process = started.back().Get();
        ASSERT_TRUE(WaitFor([&] { return requested(statPath); }, 30000)) << "no report sent";
        ASSERT_TRUE(WaitFor([&] { return requested("/page.js"); }, 30000)) << "the page's script was not fetched";
        // The client stops reading and hangs up; the sender ends with it.
        ASSERT_TRUE(WaitFor([&] { return server.EndlessAnswersRunning() == 0; }, 20000)) << declared;
        // The bound is far below the sender's own 1 GiB limit, so passing it shows that the client
        // hung up and not that the server ran out. It counts what send accepted, including bytes
        // still in socket buffers.
        EXPECT_LT(server.EndlessBytesSent() - sentBefore, 64ULL * 1024 * 1024) << declared;
        Sleep(1000);
        EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the client ended";
        DWORD_PTR answer = 0;
        // WM_NULL has no effect, but it is answered only if the window's thread still handles
        // messages.
        EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0);
        PostMessageW(window, 3029, 0, 0);
        EXPECT_EQ(ExitCodeAfter(process, 15000), 0u) << declared;
        // The process has to be gone before the next round, or the new start would hand over to
        // it. Clearing also leaves TearDown nothing old to wait for.
        started.clear();
    }
}
