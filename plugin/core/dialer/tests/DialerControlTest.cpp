/*
 * Drives the dialer supervision through starts, ends, stops and reconnects, with scripted dialer
 * runs and a host and remote access that count their calls. A test sets the runs first, starts or
 * stops through `control`, then compares counters, log lines, named events and the script's
 * journal. The test's thread is the owner's thread: what a worker has to say reaches the host when
 * this thread's queue is pumped, so the choice between pumping and sleeping matters. Log lines are
 * mostly counted before and after, so that earlier lines do not disturb the result.
 */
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

// Looking also takes the signal: the supervision creates both of its events as auto-reset, so a
// second call returns false until the event is set again. An event that does not exist reads as
// not signalled.
bool IsSignalled(const wchar_t* eventName) {
    UniqueHandle event(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, eventName));
    return event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

// The folder contains a space, which is what the quotes are for; the id and the line fill the
// first two numbers and the last two stay 0.
TEST(DialerContract, CommandLine) {
    EXPECT_EQ(DialerCommandLine(L"C:\\Program Files\\Marlo加速器", 4242, 10003),
              L"\"C:\\Program Files\\Marlo加速器\\SpeedUpQn.exe\" connect 4242 10003 0 0");
}

// 889 and 894 sit just outside the four codes with a text, and 1000 has a meaning but no text;
// these must all fall through to nullptr.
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
    // The system's wording depends on its language, so the test asks for the exact head and merely
    // that something follows it.
    ASSERT_GT(text.size(), head.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
}

// Each exit code: its log text (or none), the display reset and the VPN cleanup.
TEST_F(DialerTest, EveryExitCodeWithItsTextAndFollowUp) {
    // The last three rows are ends without a text; they still need the reset and the cleanup. In
    // the crash row `code` is not used.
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
        // The log carries on from case to case, so each case is measured against its own starting
        // counts.
        size_t before[4];
        for (int i = 0; i < 4; ++i) before[i] = JslogCount(allTexts[i]);
        const size_t cleanups = JslogCount(L"清理vpn设置");
        const int resets = host.displayResets.load();
        const int enums = remoteAccess.EnumCalls();
        // Starting from 2 makes the later 0 proof that the watcher cleared the state.
        control->SetSpeedState(2);
        control->StartDialer();
        ASSERT_TRUE(host.WaitForResets(resets + 1));
        // The watcher posts the reset before it begins the cleanup, so the reset may arrive first.
        // The cleanup runs on the worker and needs no pumping here; the poll gives it up to 200 x
        // 10 ms, or 2 s.
        for (int wait = 0; wait < 200 && remoteAccess.EnumCalls() == enums; ++wait) Sleep(10);
        const DWORD exitCode = DialerExitCode();
        const DWORD expectedCode = c.crash ? static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION) : static_cast<DWORD>(c.code);
        EXPECT_EQ(exitCode, expectedCode);
        EXPECT_EQ(control->speedState(), 0);
        EXPECT_EQ(remoteAccess.EnumCalls(), enums + 1);
        EXPECT_EQ(JslogCount(L"清理vpn设置"), cleanups + 1);
        for (int i = 0; i < 4; ++i) {
            // For 891 the second fragment alone is expected once more; for 0, 1 and the crash all
            // four counts must stand still, which also catches a text logged for the wrong code.
            const bool expected = c.text && std::wstring(c.text).find(allTexts[i]) != std::wstring::npos;
            EXPECT_EQ(JslogCount(allTexts[i]), before[i] + (expected ? 1 : 0)) << i;
        }
        if (c.text) {
            EXPECT_TRUE(JslogContains(c.text));
        }
        // A surplus reset would come through this thread's queue, so the queue has to run before
        // the count means anything.
        PumpFor(200);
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
    PumpFor(1500);
    // After 1.5 s the first watcher is still inside its 5 s retry wait and has sent no notice.
    EXPECT_EQ(host.displayResets.load(), 0);
    EXPECT_EQ(remoteAccess.EnumCalls(), 0);
    // The answer comes from the process handle, not from the watch, which is still going on; this
    // is what lets the next start through.
    EXPECT_FALSE(control->IsDialerRunning());

    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(1));
    ASSERT_TRUE(host.WaitForResets(1));
    // The first watcher wakes within its 5 s and leaves the new dialer to its own watcher.
    PumpFor(DialerControl::WatchRetryMs + 1500);
    // The second start raised the generation to 2, so the first watcher, which holds 1, finishes
    // with WatchEnded and no reset. The one reset and the one cleanup belong to the second
    // watcher.
    EXPECT_EQ(host.displayResets.load(), 1);
    EXPECT_EQ(remoteAccess.EnumCalls(), 1);
}

TEST_F(DialerTest, NoAccountTimeDoesNothingAtAll) {
    host.hasTime = false;
    control->StartDialer();
    PumpFor(500);
    // The heartbeat timer is reset before the account is asked, so it counts 1 although the start
    // goes no further.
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
    // The handle given out must belong to the very process that the script recorded as its first
    // run.
    EXPECT_EQ(GetProcessId(control->dialerProcess()), DialerId(0));
}

TEST_F(DialerTest, StopWhileConnectedWaitsForTheDialersOwnEnd) {
    script.SetRuns({MakeRun({})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    // A state other than 0 makes the stop ask through the disconnect event; with 0 it would
    // terminate the dialer at once.
    control->SetSpeedState(2);
    const size_t requests = JslogCount(L"设置事件 断开连接...");
    const size_t normal = JslogCount(L"正常结束");
    const size_t terminations = JslogCount(L"termiproces");
    const ULONGLONG start = GetTickCount64();
    control->StopDialer();
    // The stop blocks this thread for up to 10 s before it resorts to termination; staying under 5
    // s shows that the dialer left on request.
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_EQ(script->journal[0].disconnectSeen, 1);
    EXPECT_EQ(DialerExitCode(), 0u);
    EXPECT_FALSE(control->IsDialerRunning());
    EXPECT_EQ(control->speedState(), 0);
    // The stop resets the display directly and the watcher posts a reset for the same end, so more
    // than one is allowed.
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
    // The speed state is still 0 here, so the stop skips the request and terminates the running
    // dialer.
    control->StopDialer();
    // This 0 is the exit code the stop passes to TerminateProcess, not an end of the dialer's own.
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
    // With state 0 and no dialer neither branch of the stop runs, so there is nothing to reset;
    // hiding the button and signalling the end lie outside the branches.
    EXPECT_EQ(host.displayResets.load(), 0);
    EXPECT_EQ(host.stopButtonHides.load(), 1);
}

TEST_F(DialerTest, ADisconnectRequestNobodyTookDoesNotEndTheNextDialer) {
    control->SetSpeedState(2);
    // State 2 sends the request, but without a running process the wait is skipped and counts as
    // ended.
    control->StopDialer();  // accelerated by the display's account, but no dialer
    // The stop withdraws its own request before it returns; left set, the event would stay
    // signalled until some dialer took it.
    EXPECT_FALSE(IsSignalled(DisconnectEventName));
    script.SetRuns({MakeRun({})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    // Time for the new dialer to notice a stray request, if there were one.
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
    // The bounds are 9.5 s and 16 s: the full 10 s wait less some timer tolerance, then up to 5 s
    // for the terminated process to go and 1 s to spare.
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
    // Changed before the reconnect is asked for; the start reads the line from the host once the
    // stop is over.
    host.line = 10004;
    control->ReconnectWithLine();
    // The operation is marked as running before the call returns, so this holds without any
    // pumping.
    EXPECT_TRUE(control->OperationUnderWay());
    // The stop's last notice arrives through the queue and its handler does the start, so sleeping
    // here would leave the operation under way until the time ran out.
    for (const ULONGLONG start = GetTickCount64(); control->OperationUnderWay() && GetTickCount64() - start < 20000;)
        PumpFor(10);
    ASSERT_FALSE(control->OperationUnderWay());
    ASSERT_TRUE(script.WaitForStart(1));
    EXPECT_EQ(script->journal[0].disconnectSeen, 1);
    // The quoted program path in front is left out of the comparison; the end of the line carries
    // the new line id.
    const std::wstring tail = L"connect " + Pid(GetCurrentProcessId()) + L" 10004 0 0";
    const std::wstring commandLine = script->journal[1].commandLine;
    EXPECT_EQ(commandLine.substr(commandLine.size() - tail.size()), tail);
    EXPECT_EQ(script.Starts(), 2);
    EXPECT_TRUE(control->IsDialerRunning());
    EXPECT_EQ(GetProcessId(control->dialerProcess()), DialerId(1));
    std::lock_guard lock(host.mutex);
    // The text comes once, ahead of the stop, and a plain stop does not send it.
    EXPECT_EQ(host.vpnInfoTexts, std::vector<std::wstring>{L"正在清理连接.."});
}

// Starts come on the owner's thread only, so back to back is as close as they get.
TEST_F(DialerTest, StartsAtOnceGiveOneDialer) {
    script.SetRuns({MakeRun({})});
    const size_t refusedBefore = JslogCount(L"本次启动取消");
    for (int i = 0; i < 8; ++i) control->StartDialer();
    PumpFor(1000);
    EXPECT_EQ(script.Starts(), 1);
    // The first of the eight starts goes through and leaves a running process; the other seven
    // find it and are logged as refused.
    EXPECT_EQ(JslogCount(L"本次启动取消"), refusedBefore + 7);
    // And a start while it runs is refused too.
    control->StartDialer();
    PumpFor(300);
    EXPECT_EQ(script.Starts(), 1);
}

TEST_F(DialerTest, AStartFailureShowsOneBoxAtATime) {
    ScratchFolder empty(L"nodialer");
    {
        std::lock_guard lock(host.mutex);
        // The scratch path ends in a separator, while the host's folder must come without one.
        host.folder = empty.Path().substr(0, empty.Path().size() - 1);
    }
    // The closing space is part of the log format and 10001 is the line the host has here.
    const std::wstring logLine = L"启动vpn服务失败 \"" + host.folder + L"\\SpeedUpQn.exe\" connect " +
                                 Pid(GetCurrentProcessId()) + L" 10001 0 0 ";
    const size_t before = JslogCount(logLine);
    // The box's loop runs the next start (a heartbeat, a connect): it fails again while the
    // box is open: logged, no second box.
    int openDuringSecond = -1;
    host.whileBoxOpen = [&] {
        host.whileBoxOpen = nullptr;
        control->StartDialer();
        openDuringSecond = host.boxesOpen.load();
    };
    control->StartDialer();
    // It would still be -1 if the hook had not run; 1 shows that the second start happened inside
    // the first box.
    EXPECT_EQ(openDuringSecond, 1);
    EXPECT_EQ(host.boxesOpen.load(), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    const std::wstring head = L"启动vpn服务失败 failed with error 2: ";
    EXPECT_EQ(host.boxes[0].first.substr(0, head.size()), head);
    EXPECT_EQ(host.boxes[0].second, std::wstring(ErrorBoxCaption));
    // Both failures are logged; the flag for the open box holds back the second box, not the log
    // line.
    EXPECT_EQ(JslogCount(logLine), before + 2);
    EXPECT_EQ(control->dialerProcess(), nullptr);
    // The look is shown before the process is created, so both failed starts reach it, and a
    // failure does not reset the display.
    EXPECT_EQ(host.connectingLooks.load(), 2);  // the display keeps its connecting look
    EXPECT_EQ(host.displayResets.load(), 0);
    // The box closed, a new failure shows one again.
    control->StartDialer();
    // The flag is cleared once the box call returns, so this failure is free to show its own.
    EXPECT_EQ(host.boxes.size(), 2u);
}

// The substitute's side of the process-start notice that the process box reads.
TEST_F(DialerTest, TheDialerNamesTheAcceleratedProgram) {
    // Created before the start so that an early signal is kept; auto-reset, so each wait below
    // takes one notice.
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
    // The short name is read up to its terminator.
    EXPECT_EQ(std::wstring(text), L"TslGame.exe");
    ASSERT_EQ(WaitForSingleObject(started.Get(), 5000), WAIT_OBJECT_0);
    // The length is given because 130 characters of 2 bytes fill the 260 bytes; reading up to a
    // terminator would run past the name.
    EXPECT_EQ(std::wstring(text, 130), longest);  // all 260 bytes, no terminator
}

// The owner goes while a watcher's display reset waits in its queue: the reset never arrives.
TEST_F(DialerTest, GoingAwayDropsWhatAWatcherQueued) {
    script.SetRuns({MakeRun({ExitWith(50, 0)})});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    // The cleanup follows the queued reset on the watcher.
    for (int wait = 0; wait < 500 && remoteAccess.EnumCalls() == 0; ++wait) Sleep(10);
    // The wait above sleeps and does not pump, so the reset is still in this thread's queue.
    ASSERT_EQ(remoteAccess.EnumCalls(), 1);
    const ULONGLONG start = GetTickCount64();
    control.reset();
    // The watcher has little or nothing left to do, so its join should stay below the 3 s bound.
    EXPECT_LT(GetTickCount64() - start, 2000u);
    // Gives a leftover notice its chance to run; it must not reach the host now that the owner is
    // gone.
    PumpFor(300);
    EXPECT_EQ(host.displayResets.load(), 0);
}

// The owner goes while a stop waits for a dialer that ignores the disconnect: it ends within
// the workers' bound, and nothing of the stop reaches the host afterwards.
TEST_F(DialerTest, GoingAwayWhileAStopWaitsForADeafDialer) {
    script.SetRuns({MakeRun({}, true)});
    control->StartDialer();
    ASSERT_TRUE(script.WaitForStart(0));
    control->SetSpeedState(2);
    // The stop has to wait on a worker here: StopDialer would hold this thread, and the owner
    // could not go meanwhile.
    control->StopDialerOnWorker();
    PumpFor(500);
    EXPECT_EQ(host.stopButtonHides.load(), 1);
    EXPECT_TRUE(control->OperationUnderWay());
    const ULONGLONG start = GetTickCount64();
    // The destructor sets the worker's stop event, which abandons the wait for the dialer; the
    // stop then returns before its termination step.
    control.reset();
    EXPECT_LT(GetTickCount64() - start, DialerControl::WorkerJoinMs + 0u);
    // Past the stop's own limit: no reset, no termination.
    const size_t terminations = JslogCount(L"拨号程序未响应断开请求");
    // Runs 11 s, past the 10 s at which a stop still waiting would have terminated the dialer.
    PumpFor(DialerControl::DisconnectWaitMs + 1000);
    EXPECT_EQ(host.displayResets.load(), 0);
    EXPECT_EQ(JslogCount(L"拨号程序未响应断开请求"), terminations);
    // The owner's handle went with it, so the process is opened afresh by its id.
    UniqueHandle dialer(OpenProcess(SYNCHRONIZE, FALSE, DialerId(0)));
    EXPECT_TRUE(dialer && WaitForSingleObject(dialer.Get(), 0) == WAIT_TIMEOUT);  // left as the plug-in leaves it
}

// A reconnect: the stop on its worker, the start on the owner's thread, its box there too.
TEST_F(DialerTest, AReconnectsFailedStartShowsItsBoxOnTheOwnersThread) {
    ScratchFolder empty(L"nodialer2");
    {
        std::lock_guard lock(host.mutex);
        host.folder = empty.Path().substr(0, empty.Path().size() - 1);
    }
    DWORD boxThread = 0;
    host.whileBoxOpen = [&] { boxThread = GetCurrentThreadId(); };
    // No dialer runs and the state is 0, so the stop has nothing to wait for and the start follows
    // as soon as its notice is pumped.
    control->ReconnectWithLine();
    for (const ULONGLONG start = GetTickCount64(); host.boxes.empty() && GetTickCount64() - start < 15000;) PumpFor(10);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(boxThread, GetCurrentThreadId());
    // The start runs inside the notice handler, which clears the operation after the box has
    // closed and before the pumping returns.
    EXPECT_FALSE(control->OperationUnderWay());
}
