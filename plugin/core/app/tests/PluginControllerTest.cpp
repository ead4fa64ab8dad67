// The plug-in's controller without any window: a recording view, the test's queue as the UI
// thread's, the stand-in client and account, this suite's operator substitute for the version
// check and the dialer substitute beside the test.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JslogReader.h"
#include "MainWindowTestConfig.h"
#include "StandInAccount.h"
#include "StandInClient.h"
#include "common/Contract.h"
#include "common/UniqueHandle.h"
#include "peers/dialer/DialerScript.h"
#include "plugin/core/app/PluginController.h"
#include "plugin/core/dialer/DialerContract.h"
#include "plugin/core/dialer/ErrorBox.h"
#include "plugin/core/dialer/tests/EndScriptedDialers.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestUiQueue.h"

namespace {

class RecordingView : public IPluginView {
public:
    void Render(const PluginViewState& state) override {
        renders.push_back(state);
        renderThreads.push_back(GetCurrentThreadId());
        if (onRender) onRender();
    }
    HWND Window() override { return nullptr; }
    void TakePlace() override { ++placesTaken; }
    void ShowLineConfirmBox(const std::wstring& lineName) override { confirmBoxes.push_back(lineName); }
    void ShowRepairResult(const std::wstring& text) override { repairResults.push_back(text); }
    void ShowProcessBox() override { ++processBoxes; }
    void ShowReminder() override { ++reminders; }
    void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override {
        messageBoxes.push_back({text, caption});
        messageBoxThreads.push_back(GetCurrentThreadId());
        if (whileMessageBox) whileMessageBox();
    }
    void Quit() override { ++quits; }

    // Everything the controller asked of this view so far.
    size_t Asks() const {
        return renders.size() + confirmBoxes.size() + repairResults.size() + messageBoxes.size() + processBoxes +
               reminders + quits + placesTaken;
    }
    const PluginViewState& Last() const { return renders.back(); }

    std::vector<PluginViewState> renders;
    std::vector<DWORD> renderThreads;
    std::function<void()> onRender;
    std::vector<std::wstring> confirmBoxes, repairResults;
    std::vector<std::pair<std::wstring, std::wstring>> messageBoxes;
    std::vector<DWORD> messageBoxThreads;
    std::function<void()> whileMessageBox;
    size_t processBoxes = 0, reminders = 0, quits = 0, placesTaken = 0;
};

class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        script_ = DialerScript::View::Create();
        ASSERT_TRUE(script_.IsValid());
        script_->udpPort = MAIN_TEST_UDP_PORT;
        script_.SetRuns({DialerScript::MakeRun({DialerScript::State(50, 1), DialerScript::State(50, 2)})});
        client_ = std::make_unique<StandInClient>(L"MarloControllerTestClient");
        context_.clientWindow = client_->Handle();
        options_.versionTarget.apiBase = MAIN_TEST_API_BASE;
        options_.versionTarget.trustStore = MAIN_TEST_CA;
        options_.versionTarget.retryDelayMs = 200;
        options_.udpPort = MAIN_TEST_UDP_PORT;
        Customise(options_);
        controller_ = std::make_unique<PluginController>(view_, queue_.Poster(), context_, options_,
                                                         [this](IAccountHost&) {
                                                             auto account = std::make_unique<StandInAccount>();
                                                             account_ = account.get();
                                                             return account;
                                                         });
        if (initialise_) {
            ASSERT_TRUE(controller_->Initialise());
        }
    }

    void TearDown() override {
        controller_.reset();
        EndScriptedDialers(script_);
    }

    virtual void Customise(PluginControllerOptions&) {}

    // Runs the queue and this thread's window messages (the stand-in client's) until `done`.
    bool PumpAllUntil(const std::function<bool()>& done, DWORD timeoutMs) {
        return PumpUntil(
            [&] {
                queue_.Pump(0);
                return done();
            },
            timeoutMs);
    }
    void PumpAllFor(DWORD milliseconds) { PumpAllUntil([] { return false; }, milliseconds); }

    bool initialise_ = true;
    DialerScript::View script_;
    TestUiQueue queue_;
    RecordingView view_;
    AppContext context_;
    PluginControllerOptions options_;
    StandInAccount* account_ = nullptr;
    std::unique_ptr<StandInClient> client_;
    std::unique_ptr<PluginController> controller_;
};

struct LookCase {
    int value;
    ConnectionLookState look;
    int ping, connectButton, stopButton, vpnInfo;  // 1 shown, 0 hidden, -1 as before
    int reported;                                  // -1: nothing to the client
};

std::optional<bool> Expected(int rule, const std::optional<bool>& before) {
    return rule < 0 ? before : std::optional<bool>(rule == 1);
}

TEST_F(Controller, EveryConnectionStateGivesItsLookAfterTheClientHeardOfIt) {
    const ConnectionLookState accelerated{L"已连接", 0xFF00CC00, L"已加速", 0xFF00CC00, PayInfoSkin::Green, PayInfoSkin::Green};
    const ConnectionLookState connected{L"已连接", 0xFF00CC00, L"未加速", 0xFFFFFFFF, PayInfoSkin::Green, PayInfoSkin::Gray};
    const ConnectionLookState off{L"未连接", 0xFFFFFFFF, L"未加速", 0xFFFFFFFF, PayInfoSkin::Gray, PayInfoSkin::Gray};
    // State 1 after 2 and after 0: it leaves what either set.
    const LookCase cases[] = {
        {2, accelerated, -1, 0, 1, 0, 2}, {1, connected, -1, -1, -1, -1, -1}, {0, off, 0, 1, 0, 0, 0},
        {1, connected, -1, -1, -1, -1, -1}, {2, accelerated, -1, 0, 1, 0, 2},
    };
    size_t heardAtRender = 0;
    view_.onRender = [&] { heardAtRender = client_->Received(PM_SPEED_STATUS).size(); };
    controller_->ShowConnectingLook();
    controller_->SetStatusDisplay(DialerStatusPing, 30);
    int expectedSpeed = 0;
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.value);
        const PluginViewState before = view_.Last();
        client_->Clear();
        const size_t renders = view_.renders.size();
        controller_->SetStatusDisplay(DialerStatusState, c.value);
        ASSERT_EQ(view_.renders.size(), renders + 1);
        const PluginViewState& after = view_.Last();
        EXPECT_EQ(after.connection, std::optional<ConnectionLookState>(c.look));
        EXPECT_EQ(after.pingShown, Expected(c.ping, before.pingShown));
        EXPECT_EQ(after.connectButtonShown, Expected(c.connectButton, before.connectButtonShown));
        EXPECT_EQ(after.stopButtonShown, Expected(c.stopButton, before.stopButtonShown));
        EXPECT_EQ(after.vpnInfoShown, Expected(c.vpnInfo, before.vpnInfoShown));
        EXPECT_EQ(after.ping, before.ping);
        const auto reports = client_->Received(PM_SPEED_STATUS);
        if (c.reported < 0) {
            EXPECT_TRUE(reports.empty());
        } else {
            expectedSpeed = c.reported;
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].wParam, static_cast<WPARAM>(c.reported));
            EXPECT_EQ(heardAtRender, 1u);  // the client had heard before the look changed
        }
        EXPECT_EQ(controller_->Dialer().speedState(), expectedSpeed);
    }
}

TEST_F(Controller, AnUnknownStateOnlyWritesItsLogLines) {
    controller_->SetStatusDisplay(DialerStatusState, 2);
    const size_t renders = view_.renders.size();
    const size_t unexpected = JslogCount(L"意外的返回值...");
    client_->Clear();
    for (LPARAM bad : {LPARAM(3), LPARAM(-1), LPARAM(1000)}) controller_->SetStatusDisplay(DialerStatusState, bad);
    EXPECT_EQ(JslogCount(L"意外的返回值..."), unexpected + 3);
    EXPECT_EQ(view_.renders.size(), renders);
    EXPECT_TRUE(client_->Received(PM_SPEED_STATUS).empty());
    EXPECT_EQ(controller_->Dialer().speedState(), 2);
    // Kind 2 carries no text in its parameter: nothing changes.
    controller_->SetStatusDisplay(2, 0xDEADBEEF);
    EXPECT_EQ(view_.renders.size(), renders);
}

TEST_F(Controller, PingTextAndColourAtTheBoundaries) {
    const std::pair<int, ViewColour> cases[] = {{0, 0xFF0ECC00}, {60, 0xFF0ECC00}, {61, 0xFFE6D11A}, {119, 0xFFE6D11A},
                                                {120, 0xFFFC0000}, {5000, 0xFFFC0000}};
    for (auto [ms, colour] : cases) {
        controller_->SetStatusDisplay(DialerStatusState, 0);  // hides the ping
        ASSERT_EQ(view_.Last().pingShown, std::optional<bool>(false));
        controller_->SetStatusDisplay(DialerStatusPing, ms);
        ASSERT_TRUE(view_.Last().ping.has_value()) << ms;
        EXPECT_EQ(view_.Last().ping->text, std::to_wstring(ms) + L"ms");
        EXPECT_EQ(view_.Last().ping->colour, colour) << ms;
        EXPECT_EQ(view_.Last().pingShown, std::optional<bool>(true)) << ms;
    }
    // The dialer's round-trip report (it comes on this thread from the status channel).
    const size_t renders = view_.renders.size();
    controller_->OnRoundTrip(77);
    ASSERT_EQ(view_.renders.size(), renders + 1);
    EXPECT_EQ(view_.Last().ping->text, L"77ms");
}

TEST_F(Controller, StatusTextsKeepTheirRoomAndReachTheClient) {
    controller_->OnStatusText(L"正在连接服务器");
    EXPECT_EQ(view_.Last().vpnInfoText, std::optional<std::wstring>(L"正在连接服务器"));
    const auto copies = client_->Received(WM_COPYDATA);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].text, std::wstring(L"正在连接服务器") + L'\0');
    controller_->SetStatusText(std::wstring(1500, L'字'));
    EXPECT_EQ(view_.Last().vpnInfoText, std::optional<std::wstring>(std::wstring(1023, L'字')));
}

// A state datagram on the controller's status port, as the dialer sends it.
void SendStateDatagram(uint8_t state) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(MAIN_TEST_UDP_PORT);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char datagram[] = {2, 1, static_cast<char>(state)};
    sendto(s, datagram, sizeof(datagram), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    closesocket(s);
}

TEST_F(Controller, ADialerStateIsShownOnTheUiThreadWhenItsQueueRuns) {
    const size_t renders = view_.renders.size();
    SendStateDatagram(2);
    Sleep(300);
    EXPECT_EQ(view_.renders.size(), renders);  // received, waiting for this thread
    EXPECT_TRUE(PumpAllUntil([&] { return view_.renders.size() > renders; }, 5000));
    EXPECT_EQ(view_.renderThreads.back(), GetCurrentThreadId());
    EXPECT_TRUE(PumpAllUntil([&] { return client_->Received(PM_SPEED_STATUS).size() == 1; }, 2000));
}

TEST_F(Controller, TheAccountsReportsReachTheView) {
    controller_->SetRemainingTimeVisible(true);
    EXPECT_EQ(view_.Last().remainingTimeShown, std::optional<bool>(true));
    controller_->ShowUserPanel(L"甲", L"file:C:\\a.png");
    EXPECT_EQ(view_.Last().userPanelShown, std::optional<bool>(true));
    EXPECT_EQ(view_.Last().nickname, L"甲");
    EXPECT_EQ(view_.Last().pictureAddress, L"file:C:\\a.png");
    const unsigned reports = view_.Last().userReports;
    // The same address again is a new report: the picture is read again.
    controller_->ShowUserPanel(L"甲", L"file:C:\\a.png");
    EXPECT_EQ(view_.Last().userReports, reports + 1);
    controller_->HideUserPanel();
    EXPECT_EQ(view_.Last().userPanelShown, std::optional<bool>(false));
    controller_->SetRemainingTimeVisible(false);
    EXPECT_EQ(view_.Last().remainingTimeShown, std::optional<bool>(false));
}

TEST_F(Controller, InitialisationSetsTheLinesAndTheView) {
    EXPECT_TRUE(controller_->IsInitialised());
    EXPECT_EQ(view_.placesTaken, 1u);
    EXPECT_EQ(view_.quits, 0u);
    EXPECT_EQ(view_.Last().currentLineLabel, std::optional<std::wstring>(L"当前线路： 全网线路"));
    EXPECT_EQ(context_.currentLine, 10001);
    EXPECT_EQ(context_.selectedLine, 10001);
    EXPECT_EQ(controller_->configPath(), context_.programFolder + L"\\config.ini");
    EXPECT_TRUE(account_->created);
    EXPECT_EQ(account_->heartbeats, 1);
    // Nothing of the connection is decided before the dialer reports.
    EXPECT_FALSE(view_.Last().connection.has_value());
    EXPECT_FALSE(view_.Last().stopButtonShown.has_value());
}

class ControllerWithoutDialer : public Controller {
protected:
    void Customise(PluginControllerOptions& options) override {
        options.programFolder = folder_.Path().substr(0, folder_.Path().size() - 1);
    }
    ScratchFolder folder_{L"controller-nodialer"};
};

TEST_F(ControllerWithoutDialer, APanelLineIsAskedForFirstAndSwitchesOnYes) {
    controller_->ToggleLinePanel();
    EXPECT_EQ(view_.Last().linePanelShown, std::optional<bool>(true));
    controller_->SelectLine(10005);
    EXPECT_EQ(view_.Last().linePanelShown, std::optional<bool>(false));
    ASSERT_EQ(view_.confirmBoxes, std::vector<std::wstring>{L"南美线路"});
    EXPECT_EQ(controller_->lineName(), L"南美线路");
    EXPECT_EQ(context_.selectedLine, 10005);
    EXPECT_EQ(context_.currentLine, 10001);
    // "No" keeps the line.
    controller_->OnLineConfirm(0);
    EXPECT_EQ(context_.currentLine, 10001);
    EXPECT_FALSE(controller_->Dialer().OperationUnderWay());
    // "Yes" switches and reconnects; the start fails here into its box.
    controller_->OnLineConfirm(1);
    EXPECT_EQ(context_.currentLine, 10005);
    EXPECT_EQ(view_.Last().currentLineLabel, std::optional<std::wstring>(L"当前线路： 南美线路"));
    EXPECT_TRUE(PumpAllUntil([&] { return !controller_->Dialer().OperationUnderWay(); }, 20000));
    ASSERT_EQ(view_.messageBoxes.size(), 1u);
    EXPECT_EQ(view_.messageBoxes[0].second, ErrorBoxCaption);
}

TEST_F(ControllerWithoutDialer, TheClientsLineSwitchesAtOnceAndUnknownLinesAreRefused) {
    controller_->ChangeLineFromClient(10004);
    EXPECT_EQ(context_.currentLine, 10004);
    EXPECT_EQ(view_.Last().currentLineLabel, std::optional<std::wstring>(L"当前线路： 澳洲线路"));
    EXPECT_TRUE(view_.confirmBoxes.empty());
    EXPECT_TRUE(PumpAllUntil([&] { return !controller_->Dialer().OperationUnderWay(); }, 20000));
    client_->Clear();
    controller_->ReportCurrentLine();
    ASSERT_EQ(client_->Received(PM_CURRENT_LINE).size(), 1u);
    EXPECT_EQ(client_->Received(PM_CURRENT_LINE)[0].wParam, 10004u);

    const size_t refused = JslogCount(L"不存在, 不切换");
    const size_t asks = view_.Asks();
    for (WPARAM bad : {WPARAM(0), WPARAM(10000), WPARAM(10007), WPARAM(99999)}) controller_->ChangeLineFromClient(bad);
    EXPECT_EQ(JslogCount(L"不存在, 不切换"), refused + 4);
    // A panel id outside the table asks nothing; a confirmed one outside it is refused.
    controller_->SelectLine(10007);
    context_.selectedLine = 12345;
    controller_->OnLineConfirm(1);
    EXPECT_EQ(JslogCount(L"不存在, 不切换"), refused + 5);
    EXPECT_EQ(view_.Asks(), asks);
    EXPECT_EQ(context_.currentLine, 10004);
    EXPECT_FALSE(controller_->Dialer().OperationUnderWay());
}

TEST_F(Controller, AsksTheViewForItsBoxes) {
    controller_->ShowProcessNotice();
    EXPECT_EQ(view_.processBoxes, 1u);
    controller_->ShowReminder();
    EXPECT_EQ(view_.reminders, 1u);
    controller_->ShowRepairResult(L"网络修复成功!");
    EXPECT_EQ(view_.repairResults, std::vector<std::wstring>{L"网络修复成功!"});
    controller_->ShowMessageBox(L"text", L"caption");
    ASSERT_EQ(view_.messageBoxes.size(), 1u);
    EXPECT_EQ(view_.messageBoxes[0], std::make_pair(std::wstring(L"text"), std::wstring(L"caption")));
    // A started program, as the dialer announces it, is shown once the UI thread takes it.
    UniqueHandle started(CreateEventW(nullptr, FALSE, FALSE, ProcessStartEventName));
    ASSERT_TRUE(started);
    SetEvent(started.Get());
    EXPECT_TRUE(PumpAllUntil([&] { return view_.processBoxes == 2; }, 5000));
}

// --- the controller's end while its workers are blocked ---------------------------------

// A stop waits for a dialer that ignores the disconnect.
TEST_F(Controller, GoesWhileAStopWaitsForADialerThatIgnoresTheDisconnect) {
    script_.SetRuns({DialerScript::MakeRun({DialerScript::State(50, 1), DialerScript::State(50, 2)}, true)});
    controller_->Connect();
    ASSERT_TRUE(PumpAllUntil([&] { return script_.WaitForStart(0, 0); }, 15000));
    // The dialer's states come through this thread's queue.
    ASSERT_TRUE(PumpAllUntil([&] {
        const auto reports = client_->Received(PM_SPEED_STATUS);
        return !reports.empty() && reports.back().wParam == 2;
    }, 10000));
    controller_->StopDialerOnWorker();
    PumpAllFor(500);
    ASSERT_TRUE(controller_->Dialer().OperationUnderWay());  // still waiting for the dialer
    client_->Clear();
    const size_t asks = view_.Asks();
    const int resets = account_->heartbeatResets;
    const ULONGLONG start = GetTickCount64();
    controller_.reset();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    PumpAllFor(DialerControl::DisconnectWaitMs + 1500);
    EXPECT_EQ(view_.Asks(), asks);
    EXPECT_TRUE(client_->Received(PM_SPEED_STATUS).empty());
    EXPECT_EQ(account_->heartbeatResets, resets);
}

// A reconnect whose start fails shows its box on the UI thread; the end after it leaves nothing.
TEST_F(ControllerWithoutDialer, GoesAfterAReconnectsFailedStartShowedItsBox) {
    size_t pumpedWhileOpen = 0;
    view_.whileMessageBox = [&] { pumpedWhileOpen += queue_.Pump(100); };  // as the box's loop would
    controller_->ChangeLineFromClient(10003);
    ASSERT_TRUE(PumpAllUntil([&] { return !view_.messageBoxes.empty(); }, 20000));
    EXPECT_EQ(view_.messageBoxThreads[0], GetCurrentThreadId());
    controller_->ChangeLineFromClient(10006);  // another one queued behind, cut short by the end
    client_->Clear();
    const size_t asks = view_.Asks();
    const ULONGLONG start = GetTickCount64();
    controller_.reset();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    PumpAllFor(1500);
    EXPECT_EQ(view_.Asks(), asks);
    EXPECT_TRUE(client_->Received(PM_SPEED_STATUS).empty());
}

// A report from the status channel's thread waiting for the UI thread is let go at the end.
// The dialer's report is received and queued for the UI thread when the controller goes: it
// runs nothing of it.
TEST_F(Controller, GoesWithADialerReportStillQueued) {
    SendStateDatagram(0);
    Sleep(300);
    client_->Clear();
    const size_t asks = view_.Asks();
    const ULONGLONG start = GetTickCount64();
    controller_.reset();
    EXPECT_LT(GetTickCount64() - start, 2000u);
    PumpAllFor(300);
    EXPECT_EQ(view_.Asks(), asks);
    EXPECT_TRUE(client_->Received(PM_SPEED_STATUS).empty());
}

class ControllerWithoutService : public Controller {
protected:
    void SetUp() override {
        initialise_ = false;
        Controller::SetUp();
    }
    void Customise(PluginControllerOptions& options) override {
        options.versionTarget.apiBase = "https://localhost:1";  // nothing answers there
    }
};

// The version check that never answers: the exit command ends the wait, and the end of the
// controller gives the check up.
TEST_F(ControllerWithoutService, GoesWhileTheVersionCheckStillRetries) {
    // The client's exit command, a second from now, to this thread's queue.
    Worker<> exitLater(L"exit later");
    ASSERT_TRUE(exitLater.Start(nullptr, nullptr, [thread = GetCurrentThreadId()](Worker<>::Context& context) {
        if (!context.Stop().WaitFor(1000)) PostThreadMessageW(thread, PM_EXIT, 0, 0);
    }));
    const ULONGLONG began = GetTickCount64();
    EXPECT_FALSE(controller_->Initialise());
    EXPECT_GE(GetTickCount64() - began, 900u);
    EXPECT_LT(GetTickCount64() - began, 4000u);
    EXPECT_FALSE(controller_->IsInitialised());
    EXPECT_EQ(view_.quits, 1u);
    EXPECT_EQ(view_.placesTaken, 0u);
    EXPECT_TRUE(JslogContains(L"版本检测未完成, 收到退出命令"));
    exitLater.Stop();
    const size_t asks = view_.Asks();
    const ULONGLONG start = GetTickCount64();
    controller_.reset();
    EXPECT_LT(GetTickCount64() - start, 2000u);
    const size_t checks = JslogCount(L"检测支持版本...");
    PumpAllFor(1500);  // several retry periods of this suite
    EXPECT_LE(JslogCount(L"检测支持版本..."), checks + 1);
    EXPECT_EQ(view_.Asks(), asks);
}

}  // namespace
