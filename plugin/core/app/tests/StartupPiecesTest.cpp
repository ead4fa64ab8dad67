// The start-up pieces on their own: command-line tokens, the client-window search, the
// message filter, the working folder, the line table, ping colours and "config.ini".
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StandInClient.h"
#include "JslogReader.h"
#include "plugin/core/app/CMainDlg_SW.h"
#include "plugin/core/app/ClientWindowSearch.h"
#include "plugin/core/app/CommandLine.h"
#include "plugin/core/app/LineTable.h"
#include "plugin/core/app/MessageFilter.h"
#include "plugin/core/app/PluginStartup.h"
#include "tests/support/TestPaths.h"

namespace {

// Hands the exit code back through the pointer, so the caller's int must outlive the thread.
DWORD WINAPI RunPluginThread(void* code) {
    *static_cast<int*>(code) = RunPlugin(GetModuleHandleW(nullptr), L"");
    return 0;
}

struct TokenCase {
    const char* line;
    const char* title;
    const char* uid;
};

TEST(CommandLine, TokensInAnyOrderAndOddForms) {
    const TokenCase cases[] = {
        {"wndname:Marlo uid:42", "Marlo", "42"},
        {"uid:42 wndname:Marlo", "Marlo", "42"},
        {"wndname:Marlo", "Marlo", ""},
        {"", "", ""},
        {"   wndname:Marlo    uid:42   ", "Marlo", "42"},
        {"C:\\prog\\QuellanSpeed.dat wndname:Marlo uid:7", "Marlo", "7"},
        {"wndname: uid:5", "", "5"},                // nothing after the colon
        {"wndname:a:b uid:5", "", "5"},             // a second colon inside the title
        {"wndname:first wndname:second", "second", ""},  // a later token overwrites
        {"uid:1 uid:2", "", "2"},
        {"title:x user:y", "", ""},                 // neither word
        {"wndname:Marlo uid:", "Marlo", ""},
    };
    // The program path in one case has a colon of its own and must be passed over like any unknown
    // word. The line is printed on failure to tell which case broke.
    for (const TokenCase& c : cases) {
        const CommandLineValues v = ParseCommandLine(c.line);
        EXPECT_EQ(v.clientTitle, c.title) << c.line;
        EXPECT_EQ(v.userId, c.uid) << c.line;
    }
}

TEST(ClientWindowSearch, FirstVisibleUnownedWindowWithTheExactTitle) {
    // The process id keeps windows of another test run from matching. The title is plain ASCII, so
    // copying it character by character into the narrow string loses nothing.
    const std::wstring title = L"MarloSearch" + std::to_wstring(GetCurrentProcessId());
    const std::string ansi(title.begin(), title.end());
    EXPECT_EQ(FindClientWindow(ansi), nullptr);
    EXPECT_EQ(FindClientWindow(""), nullptr);
    {
        // The hidden and the owned window stay open while the next one is created, all three with
        // the same title. The last search therefore succeeds only if it passes over both of them
        // and does not stop at the first title that fits.
        StandInClient hidden(title, false);
        EXPECT_EQ(FindClientWindow(ansi), nullptr);
        StandInClient owner(L"MarloSearchOwner" + std::to_wstring(GetCurrentProcessId()));
        StandInClient owned(title, true, owner.Handle());
        EXPECT_EQ(FindClientWindow(ansi), nullptr);
        StandInClient visible(title);
        EXPECT_EQ(FindClientWindow(ansi), visible.Handle());
        std::string lower = ansi;
        lower[0] = 'm';
        EXPECT_EQ(FindClientWindow(lower), nullptr);  // case counts
    }
    // A title longer than 99 bytes is read cut short, so the full title never matches.
    const std::wstring longTitle = title + std::wstring(120, L'x');
    // With a four-digit process id the title has 11 + 4 + 120 = 135 characters, well over the
    // limit. The window is visible and unowned, so its length is the one thing that keeps it from
    // being found.
    StandInClient longOne(longTitle);
    EXPECT_EQ(FindClientWindow(std::string(longTitle.begin(), longTitle.end())), nullptr);
}

TEST(MessageFilter, OpensWithTheSystemOperationAndFailsWithoutIt) {
    // Both counts are taken beforehand and compared as differences, so entries left by earlier
    // tests do not matter.
    const size_t succeeded = JslogCount(L"添加消息白名单成功"), failed = JslogCount(L"添加消息白名单失败");
    EXPECT_TRUE(OpenMessageFilter());
    EXPECT_EQ(JslogCount(L"添加消息白名单成功"), succeeded + 1);
    // Two separate ways to fail: here the library exists but lacks the function, next the library
    // itself is missing. Each adds one failure entry, hence the + 2 below.
    EXPECT_FALSE(OpenMessageFilter(L"user32.dll", "NoSuchFilterOperation"));
    EXPECT_FALSE(OpenMessageFilter(L"no_such_library.dll"));
    EXPECT_EQ(JslogCount(L"添加消息白名单失败"), failed + 2);
    // The comparison covers the order as well as the values, so rearranging the list also fails
    // here.
    const std::vector<UINT> expected = {2024, 2025, 2027, 2028, 2124, 74, 3912, 2026};
    EXPECT_EQ(std::vector<UINT>(std::begin(FilteredMessages), std::end(FilteredMessages)), expected);
}

TEST(Startup, WorkingFolderIsTurboPlugBesideTheProgramFolder) {
    // The ".." stays in the result unresolved. A program name without a folder gives a path
    // relative to the current directory.
    EXPECT_EQ(WorkingFolderFor(L"C:\\Program Files\\Marlo\\QuellanSpeed.dat"), L"C:\\Program Files\\Marlo\\..\\turboPlug");
    EXPECT_EQ(WorkingFolderFor(L"QuellanSpeed.dat"), L"..\\turboPlug");
}

TEST(Startup, WithoutTheMessageFilterTheProgramEndsWithMinusOne) {
    StartupOptions options;
    options.filterOperation = "NoSuchFilterOperation";
    const size_t failed = JslogCount(L"添加消息白名单失败");
    EXPECT_EQ(RunPlugin(GetModuleHandleW(nullptr), L"wndname:x", options), -1);
    EXPECT_EQ(JslogCount(L"添加消息白名单失败"), failed + 1);
    // The title is already set although the start failed, which shows that the command line is
    // parsed before the filter is opened.
    EXPECT_EQ(TheAppContext().clientTitle, "x");
    EXPECT_EQ(TheAppContext().mainWindow.load(), nullptr);  // nothing after the filter ran
}

TEST(Startup, ASecondInstanceEndsWithOneAtOnce) {
    // The mutex is held as another instance would hold it.
    HANDLE other = CreateMutexW(nullptr, TRUE, PluginInstanceMutexName);
    ASSERT_NE(other, nullptr);
    // This text is the part that the success and failure messages of the filter step have in
    // common.
    const size_t before = JslogCount(L"添加消息白名单");
    // Run from another thread: a mutex this thread owns would be taken again.
    int code = 0;
    HANDLE t = CreateThread(nullptr, 0, &RunPluginThread, &code, 0, nullptr);
    // `code` is written by the other thread, so it is read only after this wait.
    WaitForSingleObject(t, 10000);
    CloseHandle(t);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(JslogCount(L"添加消息白名单"), before);  // nothing else ran
    // Must happen on this thread, which has owned the mutex since CreateMutexW. Releasing and
    // closing it lets a later test in this process start the plug-in again.
    ReleaseMutex(other);
    CloseHandle(other);
}

TEST(Lines, SixLinesAndNothingElse) {
    const std::pair<int, const wchar_t*> lines[] = {{10001, L"全网线路"}, {10002, L"欧洲线路"}, {10003, L"亚洲线路"},
                                                    {10004, L"澳洲线路"}, {10005, L"南美线路"}, {10006, L"北美线路"}};
    for (auto [id, name] : lines) {
        EXPECT_TRUE(IsKnownLine(id));
        EXPECT_EQ(LineName(id), name);
    }
    // The direct neighbours of the range, zero, and a known number with its sign turned. An
    // unknown line gives an empty name, not an error.
    for (int id : {0, 10000, 10007, -10001}) {
        EXPECT_FALSE(IsKnownLine(id));
        EXPECT_EQ(LineName(id), L"");
    }
}

TEST(StatusDisplay, PingColoursAtTheBoundaries) {
    // Each limit is tested from both sides: 60 is the last value of the first colour and 61 the
    // first of the second, 119 the last of the second and 120 the first of the third.
    const std::pair<int, QnUi::Argb> cases[] = {{0, 0xFF0ECC00},   {60, 0xFF0ECC00},  {61, 0xFFE6D11A},
                                                {119, 0xFFE6D11A}, {120, 0xFFFC0000}, {255, 0xFFFC0000}};
    for (auto [ms, colour] : cases) EXPECT_EQ(PingColour(ms), colour) << ms;
}

std::wstring ReadKey(const std::wstring& path, const wchar_t* key) {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(L"APP_CFG", key, L"<none>", value, 64, path.c_str());
    return value;
}

TEST(DialerConfig, TheLastAdapterStaysAndNoAdapterWritesNothing) {
    ScratchFolder folder(L"dialercfg");
    const std::wstring path = folder.File(L"config.ini");
    // With an empty list not even an empty file appears, as the attribute check shows.
    WriteDialerConfig(path, {});
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    WriteDialerConfig(path, {{"10.0.0.2", "02:00:00:00:00:01", "02:00:00:00:00:FE"},
                             {"192.168.1.9", "02:00:00:00:00:02", "02:00:00:00:00:FD"}});
    // All three values come from the second adapter, so nothing of the first remains. GW receives
    // the adapter's third field, which here is written like a hardware address and not like an IP
    // address.
    EXPECT_EQ(ReadKey(path, L"IP"), L"192.168.1.9");
    EXPECT_EQ(ReadKey(path, L"MAC"), L"02:00:00:00:00:02");
    EXPECT_EQ(ReadKey(path, L"GW"), L"02:00:00:00:00:FD");
}

}  // namespace
