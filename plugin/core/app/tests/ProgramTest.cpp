// "QuellanSpeed.dat" as the client runs it: a real process with a stand-in client window in
// this test, the operator substitute on the program's own addresses and the dialer
// substitute beside the program. The whole hand-shake: heartbeat, dialer, UDP reports,
// the messages both ways, the boxes and every exit code.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PluginProcess.h"
#include "StandInClient.h"
#include "peers/dialer/DialerScript.h"
#include "common/ProcessUtils.h"
#include "common/UniqueHandle.h"
#include "common/Contract.h"

namespace {

constexpr wchar_t ClientTitle[] = L"MarloProgramTestClient";

class Program : public ::testing::Test {
protected:
    void TearDown() override {
        for (Plugin* p : {&first_, &second_}) EndPlugin(*p);
        while (KillProcessByName(L"SpeedUpQn.exe", 0)) Sleep(100);
    }
    StandInClient client_{ClientTitle};
    Plugin first_, second_;
};

TEST_F(Program, OneInstanceAndTheExitCommandEndsWithZero) {
    ASSERT_TRUE(StartPlugin(std::wstring(L"wndname:") + ClientTitle + L" uid:10086", first_));
    ASSERT_TRUE(WaitForMainWindow(first_));
    EXPECT_FALSE(IsWindowVisible(first_.mainWindow));
    ASSERT_TRUE(StartPlugin(std::wstring(L"wndname:") + ClientTitle, second_));
    EXPECT_EQ(WaitForExit(second_, 10000), 1u);
    EXPECT_EQ(WaitForSingleObject(first_.process.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));  // undisturbed
    PostMessageW(first_.mainWindow, PM_VIP_STOP, 0, 0);
    PostMessageW(first_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(first_), 0u);
}

TEST_F(Program, TheTrayMenusExitEndsWithOne) {
    ASSERT_TRUE(StartPlugin(std::wstring(L"wndname:") + ClientTitle, first_));
    ASSERT_TRUE(WaitForMainWindow(first_));
    PostMessageW(first_.mainWindow, WM_COMMAND, MAKEWPARAM(6, 0), 0);
    EXPECT_EQ(WaitForExit(first_), 1u);
}

void SendDatagram(const std::vector<unsigned char>& bytes) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(23537);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    closesocket(s);
}

TEST_F(Program, ReportsToTheClientAndAnswersEveryMessage) {
    ASSERT_TRUE(StartPlugin(std::wstring(L"wndname:") + ClientTitle + L" uid:10086", first_));
    ASSERT_TRUE(WaitForMainWindow(first_));
    HWND plugin = first_.mainWindow;
    // The heartbeat finds time, the dialer starts and reports the accelerated state.
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 30000));
    ASSERT_TRUE(client_.WaitFor(WM_COPYDATA, static_cast<WPARAM>(-1), 10000));
    const ClientMessage copy = client_.Received(WM_COPYDATA).front();
    EXPECT_EQ(copy.wParam, reinterpret_cast<WPARAM>(plugin));
    EXPECT_EQ(copy.tag, 0u);
    ASSERT_GE(copy.bytes, 2u);
    EXPECT_EQ(copy.text.back(), L'\0');
    EXPECT_EQ(copy.bytes, (std::wcslen(copy.text.c_str()) + 1) * sizeof(wchar_t));

    // 2024: the current line.
    PostMessageW(plugin, PM_CURRENT_LINE, 0, 0);
    ASSERT_TRUE(client_.WaitFor(PM_CURRENT_LINE, 10001, 5000));
    // 2025: the status on request.
    client_.Clear();
    PostMessageW(plugin, PM_SPEED_STATUS, 0, 0);
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 5000));
    // 74 and 2026 are accepted and do nothing; 2125 has no handler.
    DWORD_PTR result = 1;
    wchar_t text[] = L"x";
    COPYDATASTRUCT data{0, sizeof(text), text};
    ASSERT_TRUE(SendMessageTimeoutW(plugin, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(result, 0u);
    PostMessageW(plugin, PM_SPEED_INVALIDATE, 0, 0);
    PostMessageW(plugin, PM_VIP_STOP, 0, 0);
    // A status text "pointer" from outside is never read.
    PostMessageW(plugin, PM_DIALER_STATUS, 2, 0x00000010);
    PostMessageW(plugin, PM_DIALER_STATUS, 2, static_cast<LPARAM>(0xDEADBEEF));
    // 2027: the client's line change restarts the dialer on the new line without a box.
    client_.Clear();
    PostMessageW(plugin, PM_CHANGE_LINE, 10003, 0);
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 0, 20000));
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 30000));
    EXPECT_EQ(FindWindowOfClass(first_.processId, L"QuellanMsgBox"), nullptr);
    client_.Clear();
    PostMessageW(plugin, PM_CURRENT_LINE, 0, 0);
    ASSERT_TRUE(client_.WaitFor(PM_CURRENT_LINE, 10003, 5000));
    // Dialer reports over UDP: a round-trip time and a status text of the longest length.
    std::vector<unsigned char> textDatagram = {3, 254};
    for (int i = 0; i < 127; ++i) textDatagram.insert(textDatagram.end(), {static_cast<unsigned char>('a' + i % 26), 0});
    client_.Clear();
    SendDatagram(textDatagram);
    ASSERT_TRUE(client_.WaitFor(WM_COPYDATA, static_cast<WPARAM>(-1), 5000));
    const ClientMessage longest = client_.Received(WM_COPYDATA).front();
    EXPECT_EQ(longest.bytes, 128u * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(longest.text.c_str()).size(), 127u);
    // 3912: the process notice box, bottom right.
    PostMessageW(plugin, PM_SHOW_PROCESS_BOX, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = FindWindowOfClass(first_.processId, L"QuellanProcessBox")) && IsWindowVisible(box); }, 5000));
    RECT r{};
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXFULLSCREEN) - 349 - 15);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYFULLSCREEN) - 75 - 40);
    // 3913: the reminder box, top right.
    PostMessageW(plugin, PM_SHOW_REMINDER, 0, 0);
    HWND reminder = nullptr;
    // It grows from its centre for 300 ms: its place counts once it has its full size.
    ASSERT_TRUE(PumpUntil([&] {
        reminder = FindWindowOfClass(first_.processId, L"QuellanTishiKuangBox");
        return reminder && IsWindowVisible(reminder) && GetWindowRect(reminder, &r) && r.right - r.left == 439 &&
               r.bottom - r.top == 88;
    }, 5000));
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXFULLSCREEN) - 439 - 200);
    EXPECT_EQ(r.top, 10);
    // Still answering after all of it; the exit command leaves the dialer running.
    client_.Clear();
    PostMessageW(plugin, PM_SPEED_STATUS, 0, 0);
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 5000));
    PostMessageW(plugin, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(first_), 0u);
    EXPECT_TRUE(FindProcessByName(L"SpeedUpQn.exe"));
}

TEST_F(Program, WithoutATitleItReportsToNobody) {
    ASSERT_TRUE(StartPlugin(L"", first_));
    ASSERT_TRUE(WaitForMainWindow(first_));
    PostMessageW(first_.mainWindow, PM_SPEED_STATUS, 0, 0);
    PostMessageW(first_.mainWindow, PM_CURRENT_LINE, 0, 0);
    // Long enough for the dialer to report its accelerated state to the window.
    PumpUntil([] { return FindProcessByName(L"SpeedUpQn.exe"); }, 20000);
    PumpFor(3000);
    EXPECT_TRUE(client_.Received(PM_SPEED_STATUS).empty());
    EXPECT_TRUE(client_.Received(PM_CURRENT_LINE).empty());
    EXPECT_TRUE(client_.Received(WM_COPYDATA).empty());
    PostMessageW(first_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(first_), 0u);
}

}  // namespace

namespace {

// The program goes while a line change's stop waits for a dialer that ignores the
// disconnect: it ends within its workers' bound, well before the stop's own 10 s.
TEST_F(Program, ExitsWithinItsBoundWhileAStopWaitsForADeafDialer) {
    ASSERT_TRUE(StartPlugin(std::wstring(L"wndname:") + ClientTitle + L" uid:10086", first_));
    DialerScript::View script = DialerScript::View::Create(first_.processId);
    ASSERT_TRUE(script.IsValid());
    script.SetRuns({DialerScript::MakeRun({DialerScript::State(50, 1), DialerScript::State(50, 2)}, true)});
    ASSERT_TRUE(WaitForMainWindow(first_));
    ASSERT_TRUE(client_.WaitFor(PM_SPEED_STATUS, 2, 30000));
    PostMessageW(first_.mainWindow, PM_CHANGE_LINE, 10004, 0);
    Sleep(1000);  // the reconnect's stop is waiting for the dialer now
    const ULONGLONG start = GetTickCount64();
    PostMessageW(first_.mainWindow, PM_EXIT, 0, 0);
    EXPECT_EQ(WaitForExit(first_, 20000), 0u);
    EXPECT_LT(GetTickCount64() - start, 6000u);
}

}  // namespace
