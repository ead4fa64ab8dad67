#include "plugin/core/dialer/DialerControl.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "plugin/core/dialer/DialerContract.h"
#include "plugin/core/dialer/ErrorBox.h"
#include "plugin/core/dialer/tests/DialerFixture.h"
#include "plugin/web/tests/JslogReader.h"

using namespace DialerScript;

namespace {

std::wstring Pid(DWORD pid) {
    return std::to_wstring(pid);
}

bool IsSignalled(const wchar_t* eventName) {
    UniqueHandle event(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, eventName));
    return event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

TEST(DialerContract, CommandLine) {
    EXPECT_EQ(DialerCommandLine(L"C:\\Program Files\\Marlo加速器", 4242, 10003),
              L"\"C:\\Program Files\\Marlo加速器\\SpeedUpQn.exe\" connect 4242 10003 0 0");
}

TEST(DialerContract, ExitCodeTexts) {
    struct Case {
        DWORD code;
        const wchar_t* text;
    } cases[] = {
        {890, L"拨号程序异常退出  获取线路失败"}, {891, L"拨号程序异常退出  获取策略失败"},
        {892, L"拨号程序异常退出  参数错误"},     {893, L"拨号程序异常退出  心跳停止"},
        {0, nullptr}, {1000, nullptr}, {889, nullptr}, {894, nullptr}, {STILL_ACTIVE, nullptr},
    };
    for (const Case& c : cases) {
        const wchar_t* text = DialerExitLogText(c.code);
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.code;
        } else {
            EXPECT_STREQ(text, c.text) << c.code;
        }
    }
}

TEST(ErrorBox, TextHasTheCodeAndTheSystemsMessage) {
    const std::wstring text = ErrorBoxText(L"启动vpn服务失败", ERROR_FILE_NOT_FOUND);
    const std::wstring head = L"启动vpn服务失败 failed with error 2: ";
    ASSERT_GT(text.size(), head.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
}

// Each exit code: its log text (or none), the display reset and the VPN cleanup.
TEST_F(DialerTest, EveryExitCodeWithItsTextAndFollowUp) {
    struct Case {
        int32_t code;
        bool crash;
        const wchar_t* text;
    } cases[] = {
        {890, false, L"拨号程序异常退出  获取线路失败"}, {891, false, L"拨号程序异常退出  获取策略失败"},
        {892, false, L"拨号程序异常退出  参数错误"},     {893, false, L"拨号程序异常退出  心跳停止"},
        {0, false, nullptr}, {1, false, nullptr}, {0, true, nullptr},
    };
    const wchar_t* allTexts[] = {L"获取线路失败", L"获取策略失败", L"参数错误", L"心跳停止"};
    int run = 0;
    std::vector<DialerScript::Run> runs;
    for (const Case& c : cases) runs.push_back(MakeRun({c.crash ? CrashNow(50) : ExitWith(50, c.code)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crash ? std::string("crash") : std::to_string(c.code));
        script.SetRuns({runs[run]});  // every run plays the last scripted one
        size_t before[4];
        for (int i = 0; i < 4; ++i) before[i] = JslogCount(allTexts[i]);
        const size_t cleanups = JslogCount(L"清理vpn设置");
        const int resets = host.displayResets.load();
        const int enums = remoteAccess.EnumCalls();
        control->SetSpeedState(2);
        control->StartDialer();
        ASSERT_TRUE(host.WaitForResets(resets + 1));
        for (int wait = 0; wait < 200 && remoteAccess.EnumCalls() == enums; ++wait) Sleep(10);
        const DWORD exitCode = DialerExitCode();
        const DWORD expectedCode = c.crash ? static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION) : static_cast<DWORD>(c.code);
        EXPECT_EQ(exitCode, expectedCode);
        EXPECT_EQ(control->speedState(), 0);
        EXPECT_EQ(remoteAccess.EnumCalls(), enums + 1);
        EXPECT_EQ(JslogCount(L"清理vpn设置"), cleanups + 1);
        for (int i = 0; i < 4; ++i) {
            const bool expected = c.text && std::wstring(c.text).find(allTexts[i]) != std::wstring::npos;
            EXPECT_EQ(JslogCount(allTexts[i]), before[i] + (expected ? 1 : 0)) << i;
        }
        if (c.text) {
            EXPECT_TRUE(JslogContains(c.text));
        }
        Sleep(200);
        EXPECT_EQ(host.displayResets.load(), resets + 1);  // one reset per end
        ++run;
    }
}

// 1000 is not an end: no reset, no cleanup; the next start's end is handled once.
TEST_F(DialerTest, ExitCode1000LeavesTheDisplayAndTheNextDialerIsWatchedOnce) {
    script.SetRuns({MakeRun({ExitWith(50, 1000)}), MakeRun({ExitWith(300, 0)})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    EXPECT_EQ(DialerExitCode(), 1000u);
    Sleep(1500);
    EXPECT_EQ(host.displayResets.load(), 0);
    EXPECT_EQ(remoteAccess.EnumCalls(), 0);
    EXPECT_FALSE(control->IsDialerRunning());

    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(1));
    ASSERT_TRUE(host.WaitForResets(1));
    // The first watcher wakes within its 5 s and leaves the new dialer to its own watcher.
    Sleep(DialerControl::WatchRetryMs + 1500);
    EXPECT_EQ(host.displayResets.load(), 1);
    EXPECT_EQ(remoteAccess.EnumCalls(), 1);
}

TEST_F(DialerTest, NoAccountTimeDoesNothingAtAll) {
    host.hasTime = false;
    control->StartDialer();
    Sleep(500);
    EXPECT_EQ(host.heartbeatResets.load(), 1);
    EXPECT_EQ(host.connectingLooks.load(), 0);
    EXPECT_EQ(control->dialerProcess(), nullptr);
    EXPECT_EQ(script.Starts(), 0);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(DialerTest, StartShowsTheConnectingLookAndPassesTheLine) {
    host.line = 10006;
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    EXPECT_EQ(host.heartbeatResets.load(), 1);
    EXPECT_EQ(host.connectingLooks.load(), 1);
    const std::wstring expected = L"\"" + host.folder + L"\\SpeedUpQn.exe\" connect " + Pid(GetCurrentProcessId()) + L" 10006 0 0";
    EXPECT_EQ(std::wstring(script->journal[0].commandLine), expected);
    EXPECT_TRUE(control->IsDialerRunning());
    EXPECT_EQ(GetProcessId(control->dialerProcess()), DialerId(0));
}

TEST_F(DialerTest, StopWhileConnectedWaitsForTheDialersOwnEnd) {
    script.SetRuns({MakeRun({})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    control->SetSpeedState(2);
    const size_t requests = JslogCount(L"设置事件 断开连接...");
    const size_t normal = JslogCount(L"正常结束");
    const size_t terminations = JslogCount(L"termiproces");
    const ULONGLONG start = GetTickCount64();
    control->StopDialer();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_EQ(script->journal[0].disconnectSeen, 1);
    EXPECT_EQ(DialerExitCode(), 0u);
    EXPECT_FALSE(control->IsDialerRunning());
    EXPECT_EQ(control->speedState(), 0);
    EXPECT_GE(host.displayResets.load(), 1);
    EXPECT_EQ(host.stopButtonHides.load(), 1);
    EXPECT_EQ(JslogCount(L"设置事件 断开连接..."), requests + 1);
    EXPECT_EQ(JslogCount(L"正常结束"), normal + 1);
    EXPECT_EQ(JslogCount(L"termiproces"), terminations);
    EXPECT_TRUE(IsSignalled(EndDisconnectEventName));
    // The watcher's cleanup follows the end.
    for (int wait = 0; wait < 300 && remoteAccess.EnumCalls() == 0; ++wait) Sleep(10);
    EXPECT_EQ(remoteAccess.EnumCalls(), 1);
}

TEST_F(DialerTest, StopBeforeAccelerationEndsTheRunningDialer) {
    script.SetRuns({MakeRun({})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    const size_t requests = JslogCount(L"设置事件 断开连接...");
    control->StopDialer();
    EXPECT_EQ(DialerExitCode(), 0u);
    EXPECT_EQ(script->journal[0].disconnectSeen, 0);
    EXPECT_TRUE(JslogContains(L"termiproces " + Pid(DialerId(0))));
    EXPECT_EQ(JslogCount(L"设置事件 断开连接..."), requests);
    EXPECT_GE(host.displayResets.load(), 1);
    EXPECT_EQ(control->speedState(), 0);
    EXPECT_TRUE(IsSignalled(EndDisconnectEventName));
}

TEST_F(DialerTest, StopWithNoDialerOnlySignalsTheEndOfTheStop) {
    IsSignalled(EndDisconnectEventName);  // take any earlier signal
    control->StopDialer();
    EXPECT_TRUE(IsSignalled(EndDisconnectEventName));
    EXPECT_EQ(host.displayResets.load(), 0);
    EXPECT_EQ(host.stopButtonHides.load(), 1);
}

TEST_F(DialerTest, ADisconnectRequestNobodyTookDoesNotEndTheNextDialer) {
    control->SetSpeedState(2);
    control->StopDialer();  // accelerated by the display's account, but no dialer
    EXPECT_FALSE(IsSignalled(DisconnectEventName));
    script.SetRuns({MakeRun({})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    Sleep(700);
    EXPECT_EQ(script->journal[0].disconnectSeen, 0);
    EXPECT_TRUE(control->IsDialerRunning());
}

TEST_F(DialerTest, ADialerThatIgnoresTheDisconnectIsEndedAfterTheLimit) {
    script.SetRuns({MakeRun({}, true), MakeRun({})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    control->SetSpeedState(2);
    const ULONGLONG start = GetTickCount64();
    control->StopDialer();
    const ULONGLONG spent = GetTickCount64() - start;
    EXPECT_GE(spent, DialerControl::DisconnectWaitMs - 500);
    EXPECT_LT(spent, DialerControl::DisconnectWaitMs + 6000);
    EXPECT_EQ(DialerExitCode(), 0u);
    EXPECT_TRUE(JslogContains(L"拨号程序未响应断开请求 termiproces " + Pid(DialerId(0))));
    EXPECT_EQ(control->speedState(), 0);
    EXPECT_TRUE(IsSignalled(EndDisconnectEventName));

    // The request it left behind is withdrawn: the next dialer runs.
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(1));
    Sleep(700);
    EXPECT_EQ(script->journal[1].disconnectSeen, 0);
    EXPECT_TRUE(control->IsDialerRunning());
}

TEST_F(DialerTest, ReconnectStopsAndStartsOnTheNewLine) {
    script.SetRuns({MakeRun({})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    control->SetSpeedState(2);
    host.line = 10004;
    UniqueHandle worker(CreateThread(nullptr, 0, DialerControl::ReconnectWithLineThread, control.get(), 0, nullptr));
    ASSERT_TRUE(worker);
    ASSERT_EQ(WaitForSingleObject(worker.Get(), 20000), WAIT_OBJECT_0);
    ASSERT_TRUE(script.WaitForStart(1));
    EXPECT_EQ(script->journal[0].disconnectSeen, 1);
    const std::wstring tail = L"connect " + Pid(GetCurrentProcessId()) + L" 10004 0 0";
    const std::wstring commandLine = script->journal[1].commandLine;
    EXPECT_EQ(commandLine.substr(commandLine.size() - tail.size()), tail);
    EXPECT_EQ(script.Starts(), 2);
    EXPECT_TRUE(control->IsDialerRunning());
    EXPECT_EQ(GetProcessId(control->dialerProcess()), DialerId(1));
    std::lock_guard lock(host.mutex);
    EXPECT_EQ(host.vpnInfoTexts, std::vector<std::wstring>{L"正在清理连接.."});
}

TEST_F(DialerTest, StartsAtOnceGiveOneDialer) {
    script.SetRuns({MakeRun({})});
    const size_t refusedBefore = JslogCount(L"本次启动取消");
    UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> starters;
    for (int i = 0; i < 8; ++i)
        starters.emplace_back([&] {
            WaitForSingleObject(go.Get(), 5000);
            control->StartDialer();
        });
    SetEvent(go.Get());
    for (auto& t : starters) t.join();
    Sleep(1000);
    EXPECT_EQ(script.Starts(), 1);
    EXPECT_EQ(JslogCount(L"本次启动取消"), refusedBefore + 7);
    // And a start while it runs is refused too.
    control->StartDialer();
    Sleep(300);
    EXPECT_EQ(script.Starts(), 1);
}

TEST_F(DialerTest, AStartFailureShowsOneBoxAtATime) {
    ScratchFolder empty(L"nodialer");
    {
        std::lock_guard lock(host.mutex);
        host.folder = empty.Path().substr(0, empty.Path().size() - 1);
    }
    UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    host.holdBox = release.Get();
    const std::wstring logLine = L"启动vpn服务失败 \"" + host.folder + L"\\SpeedUpQn.exe\" connect " +
                                 Pid(GetCurrentProcessId()) + L" 10001 0 0 ";
    const size_t before = JslogCount(logLine);
    std::thread first([&] { control->StartDialer(); });
    for (int wait = 0; wait < 500 && host.boxesOpen.load() == 0; ++wait) Sleep(10);
    ASSERT_EQ(host.boxesOpen.load(), 1);
    control->StartDialer();  // fails again while the box is open: logged, no second box
    EXPECT_EQ(host.boxesOpen.load(), 1);
    SetEvent(release.Get());
    first.join();
    ASSERT_EQ(host.boxes.size(), 1u);
    const std::wstring head = L"启动vpn服务失败 failed with error 2: ";
    EXPECT_EQ(host.boxes[0].first.substr(0, head.size()), head);
    EXPECT_EQ(host.boxes[0].second, std::wstring(ErrorBoxCaption));
    EXPECT_EQ(JslogCount(logLine), before + 2);
    EXPECT_EQ(control->dialerProcess(), nullptr);
    EXPECT_EQ(host.connectingLooks.load(), 2);  // the display keeps its connecting look
    EXPECT_EQ(host.displayResets.load(), 0);
    // The box closed, a new failure shows one again.
    host.holdBox = nullptr;
    control->StartDialer();
    EXPECT_EQ(host.boxes.size(), 2u);
}

// The substitute's side of the process-start notice that the process box reads.
TEST_F(DialerTest, TheDialerNamesTheAcceleratedProgram) {
    UniqueHandle started(CreateEventW(nullptr, FALSE, FALSE, ProcessStartEventName));
    const std::wstring longest(130, L'游');
    script.SetRuns({MakeRun({ProcessStarted(50, L"TslGame.exe"), ProcessStarted(300, longest.c_str(), true)})});
    control->StartDialer();
    ASSERT_EQ(WaitForSingleObject(started.Get(), 5000), WAIT_OBJECT_0);
    // Opened after the signal, as the process box does it.
    UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ProcessNameMappingBytes,
                                            ProcessNameMappingName));
    UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, ProcessNameMappingBytes));
    ASSERT_TRUE(view);
    const auto* text = static_cast<const wchar_t*>(view.Get());
    EXPECT_EQ(std::wstring(text), L"TslGame.exe");
    ASSERT_EQ(WaitForSingleObject(started.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(std::wstring(text, 130), longest);  // all 260 bytes, no terminator
}

// The main window goes while a watcher is sending it the display reset: the end of the
// supervision handles that send instead of waiting for a watcher that waits for it.
TEST_F(DialerTest, GoingAwayWhileAWatcherSendsToThisThread) {
    struct SendingHost : RecordingDialerHost {
        HWND window = nullptr;
        UniqueHandle entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        void ResetDisplay() override {
            SetEvent(entered.Get());
            SendMessageW(window, WM_NULL, 0, 0);  // unbounded on purpose
            RecordingDialerHost::ResetDisplay();
        }
    } sendingHost;
    sendingHost.folder = host.folder;
    sendingHost.window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sendingHost.window);
    script.SetRuns({MakeRun({ExitWith(50, 0)})});
    auto own = std::make_unique<DialerControl>(sendingHost, remoteAccess);
    own->StartDialer();
    ASSERT_EQ(WaitForSingleObject(sendingHost.entered.Get(), 10000), WAIT_OBJECT_0);
    const ULONGLONG start = GetTickCount64();
    own.reset();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_EQ(sendingHost.displayResets.load(), 1);
    DestroyWindow(sendingHost.window);
}
