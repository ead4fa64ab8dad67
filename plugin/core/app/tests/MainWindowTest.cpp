// The main window in this process: initialisation, the status table, every message it
// answers, the line changes with the confirmation box and the boxes. The version check goes
// to this suite's operator substitute; the dialer is the substitute beside the test; the
// account is a stand-in with time, so connects go ahead.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JslogReader.h"
#include "MainWindowTestConfig.h"
#include "StandInAccount.h"
#include "StandInClient.h"
#include "common/TextConvert.h"
#include "peers/dialer/DialerScript.h"
#include "common/Contract.h"
#include "plugin/core/app/CMainDlg_SW.h"
#include "plugin/core/dialer/ErrorBox.h"
#include "tests/support/TestPaths.h"
#include "plugin/ui/PluginControls.h"
#include "plugin/ui/PluginResources.h"

namespace {

// Loads the resources at the first call and shares them between the tests. The registrations sit
// in the same static initialiser, so they too run once per process, and before the loading.
std::shared_ptr<QnUi::Resources> Resources() {
    static std::shared_ptr<QnUi::Resources> resources = [] {
        RegisterPluginControls();
        RegisterPluginNamedIds();
        return LoadPluginResources(GetModuleHandleW(nullptr));
    }();
    return resources;
}

// Points the version check at the suite's own address and trust store, with a retry delay of 200
// ms so that repeated checks show up within a short test. The port has to be the one that SetUp
// writes into the dialer script.
MainDlgOptions TestOptions() {
    MainDlgOptions options;
    options.versionTarget.apiBase = MAIN_TEST_API_BASE;
    options.versionTarget.trustStore = MAIN_TEST_CA;
    options.versionTarget.retryDelayMs = 200;
    options.udpPort = MAIN_TEST_UDP_PORT;
    return options;
}

POINT CentreOf(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Posts a whole click, move, press and release, at one point in client coordinates. It takes
// effect once the test pumps messages. MAKELPARAM puts x in the low word and y in the high one, so
// the point 40, 20 becomes 0x00140028.
void PostClick(HWND hwnd, POINT p) {
    const LPARAM at = MAKELPARAM(p.x, p.y);
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        script_ = DialerScript::View::Create();
        ASSERT_TRUE(script_.IsValid());
        script_->udpPort = MAIN_TEST_UDP_PORT;
        // Every start: connected, accelerated, then it waits for the disconnect request.
        script_.SetRuns({DialerScript::MakeRun({DialerScript::State(50, 1), DialerScript::State(50, 2)})});
        client_ = std::make_unique<StandInClient>(L"MarloMainWindowTestClient");
        context_.clientWindow = client_->Handle();
        auto options = TestOptions();
        options.makeAccount = [this](IAccountHost&, std::shared_ptr<QnUi::Resources>) {
            auto account = std::make_unique<StandInAccount>();
            account_ = account.get();
            return account;
        };
        Customise(options);
        dlg_ = std::make_unique<CMainDlg_SW>(Resources(), context_, options);
        std::wstring error;
        ASSERT_TRUE(dlg_->CreateMainWindow(&error)) << error;
        ASSERT_TRUE(error.empty()) << error;
        hwnd_ = dlg_->GetHWND();
        if (initialise_) {
            SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
            ASSERT_TRUE(dlg_->Controller().IsInitialised());
        }
    }

    void TearDown() override {
        // TearDown also runs after a SetUp that failed part way, when there may be no dialog. The
        // dialer is stopped first, while the window can still answer, and the window goes after
        // it.
        if (dlg_) {
            StopDialer();
            dlg_.reset();
        }
    }

    virtual void Customise(MainDlgOptions&) {}

    void StopDialer() {
        if (!dlg_->Controller().Dialer().dialerProcess()) return;
        dlg_->Controller().StopDialerOnWorker();
        PumpUntil([&] { return !dlg_->Controller().Dialer().IsDialerRunning(); }, 15000);
    }

    // Pumps (bounded) until no line change is running: the change waits for this thread's windows.
    bool WaitForLineChange(DWORD timeoutMs) {
        return PumpUntil([&] { return !dlg_->Controller().Dialer().OperationUnderWay(); }, timeoutMs);
    }

    QnUi::Control* Find(const wchar_t* name) { return dlg_->FindControl(name); }
    // A missing control gives a marker text, so a comparison fails with a readable message instead
    // of reading through a null pointer.
    std::wstring Text(const wchar_t* name) { return Find(name) ? Find(name)->GetText() : L"<missing>"; }
    bool Visible(const wchar_t* name) { return Find(name) && Find(name)->IsVisible(); }
    QnUi::Argb Colour(const wchar_t* name) { return Find(name) ? Find(name)->GetTextColor() : 0; }
    // Skins are compared by the address of their image: a control wears a named skin when this
    // pointer equals the one Skin returns for that name. This relies on both sides sharing one
    // image object.
    const QnUi::Image* SkinImage(const wchar_t* name) { return Find(name) ? Find(name)->GetSkin().image.get() : nullptr; }
    const QnUi::Image* Skin(const wchar_t* skin) {
        QnUi::Skin s;
        return dlg_->FindSkin(skin, s) ? s.image.get() : nullptr;
    }
    // The command line of start `index` of the dialer substitute.
    std::wstring DialerCommandLineOf(int index) {
        // This thread is the window's: it keeps answering while the dialer starts.
        if (!PumpUntil([&] { return script_.WaitForStart(index, 0); }, 15000)) return L"<not started>";
        return script_->journal[index].commandLine;
    }

    bool initialise_ = true;
    DialerScript::View script_;
    AppContext context_;
    StandInAccount* account_ = nullptr;
    std::unique_ptr<StandInClient> client_;
    // Declared after the context, the script and the client, so it is destroyed before them and
    // the dialog does not outlive what it was given.
    std::unique_ptr<CMainDlg_SW> dlg_;
    HWND hwnd_ = nullptr;
};

TEST_F(MainWindow, InitialisesInOrderAndStaysHidden) {
    // This initialisation's lines, in this order, after the last version check.
    const std::string log = ReadJslog();
    size_t at = log.rfind(WideToAnsi(L"检测支持版本..."));
    ASSERT_NE(at, std::string::npos);
    for (const std::wstring& line : {std::wstring(L"软件版加速器开始初始化..."), context_.programFolder + L"\r",
                                     dlg_->Controller().configPath() + L"\r", std::wstring(L"启动服务器时间心跳...")}) {
        const size_t next = log.find(WideToAnsi(line), at + 1);
        EXPECT_NE(next, std::string::npos) << WideToAnsi(line);
        if (next != std::string::npos) at = next;
    }
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_EQ(context_.mainWindow.load(), hwnd_);
    EXPECT_EQ(context_.mainDialog, dlg_.get());
    EXPECT_EQ(context_.currentLine, 10001);
    EXPECT_EQ(context_.selectedLine, 10001);
    EXPECT_EQ(dlg_->Controller().configPath(), context_.programFolder + L"\\config.ini");
    EXPECT_EQ(Text(L"text_netchoose"), L"当前线路： 全网线路");
    for (const wchar_t* name : CachedControlNames) EXPECT_NE(dlg_->Cached(name), nullptr) << name;
    EXPECT_TRUE(account_->created);
    EXPECT_EQ(account_->heartbeats, 1);
    RECT r{};
    GetWindowRect(hwnd_, &r);
    EXPECT_EQ(r.right - r.left, 710);
    EXPECT_EQ(r.bottom - r.top, 462);
    wchar_t title[64] = {};
    GetWindowTextW(hwnd_, title, 64);
    EXPECT_STREQ(title, L"Quellan加速器");
    // config.ini holds the identity the requests carry: the last adapter's values.
    wchar_t ip[64] = {};
    GetPrivateProfileStringW(L"APP_CFG", L"IP", L"", ip, 64, dlg_->Controller().configPath().c_str());
    EXPECT_EQ(WideToAnsi(ip), TheRequestIdentity().ip);
}

// One row of the table: the value sent as lParam with wParam 1, and what the window must show and
// tell the client afterwards.
struct StateCase {
    int value;
    const wchar_t* connect;
    QnUi::Argb connectColour;
    const wchar_t* speed;
    QnUi::Argb speedColour;
    const wchar_t* skin1;
    const wchar_t* skin2;
    int winConnect, winStop, vpnInfo;  // -1: as before
    int reported;                      // -1: nothing to the client
};

TEST_F(MainWindow, StatusTable) {
    const StateCase cases[] = {
        {2, L"已连接", 0xFF00CC00, L"已加速", 0xFF00CC00, L"skin_tip_green", L"skin_tip_green", 0, 1, 0, 2},
        {1, L"已连接", 0xFF00CC00, L"未加速", 0xFFFFFFFF, L"skin_tip_green", L"skin_tip_gray", -1, -1, -1, -1},
        {0, L"未连接", 0xFFFFFFFF, L"未加速", 0xFFFFFFFF, L"skin_tip_gray", L"skin_tip_gray", 1, 0, 0, 0},
        {0, L"未连接", 0xFFFFFFFF, L"未加速", 0xFFFFFFFF, L"skin_tip_gray", L"skin_tip_gray", 1, 0, 0, 0},
    };
    int expectedState = 0;
    for (const StateCase& c : cases) {
        const bool connectBefore = Visible(L"win_connect"), stopBefore = Visible(L"win_stop"), vpnBefore = Visible(L"wnd_vpn_info");
        client_->Clear();
        SendMessageW(hwnd_, PM_DIALER_STATUS, 1, c.value);
        PumpFor(20);
        EXPECT_EQ(Text(L"text_connectInfo"), c.connect) << c.value;
        EXPECT_EQ(Colour(L"text_connectInfo"), c.connectColour) << c.value;
        EXPECT_EQ(Text(L"text_speedInfo"), c.speed) << c.value;
        EXPECT_EQ(Colour(L"text_speedInfo"), c.speedColour) << c.value;
        EXPECT_EQ(SkinImage(L"img_payinfo1"), Skin(c.skin1)) << c.value;
        EXPECT_EQ(SkinImage(L"img_payinfo2"), Skin(c.skin2)) << c.value;
        EXPECT_EQ(Visible(L"win_connect"), c.winConnect < 0 ? connectBefore : c.winConnect == 1) << c.value;
        EXPECT_EQ(Visible(L"win_stop"), c.winStop < 0 ? stopBefore : c.winStop == 1) << c.value;
        EXPECT_EQ(Visible(L"wnd_vpn_info"), c.vpnInfo < 0 ? vpnBefore : c.vpnInfo == 1) << c.value;
        if (c.reported >= 0) expectedState = c.reported;
        EXPECT_EQ(dlg_->Controller().Dialer().speedState(), expectedState) << c.value;
        const auto reports = client_->Received(PM_SPEED_STATUS);
        if (c.reported < 0) {
            EXPECT_TRUE(reports.empty()) << c.value;
        } else {
            ASSERT_EQ(reports.size(), 1u) << c.value;
            EXPECT_EQ(reports[0].wParam, static_cast<WPARAM>(c.reported));
        }
    }
    // Status 1 after 2 leaves the stop button and the state as they were.
    SendMessageW(hwnd_, PM_DIALER_STATUS, 1, 2);
    SendMessageW(hwnd_, PM_DIALER_STATUS, 1, 1);
    EXPECT_TRUE(Visible(L"win_stop"));
    EXPECT_EQ(dlg_->Controller().Dialer().speedState(), 2);
    EXPECT_EQ(Text(L"text_speedInfo"), L"未加速");
    // An unknown state only writes its log line.
    const size_t unexpected = JslogCount(L"意外的返回值...");
    const std::wstring before = Text(L"text_connectInfo");
    SendMessageW(hwnd_, PM_DIALER_STATUS, 1, 3);
    EXPECT_EQ(JslogCount(L"意外的返回值..."), unexpected + 1);
    EXPECT_EQ(Text(L"text_connectInfo"), before);
    EXPECT_EQ(dlg_->Controller().Dialer().speedState(), 2);
}

// The texts of the log entries written after `before` (the log as it was), stamps removed.
std::vector<std::string> EntriesSince(const std::string& before) {
    std::vector<std::string> texts;
    const std::string log = ReadJslog();
    // The old log must still be the beginning of the new one, or the cut below would fall in the
    // wrong place. The marker returned instead matches no expected entry, so the test fails with a
    // clear reason.
    if (log.size() < before.size() || log.compare(0, before.size(), before) != 0) return {"<the log was rewritten>"};
    const std::string added = log.substr(before.size());
    const std::string stampEnd = WideToAnsi(L"秒 ");
    size_t at = 0;
    for (;;) {
        // The message's CR LF, the entry's LF and the closing LF, each LF stored as CR LF.
        const std::string lineEnds = "\r\r\n\r\n\r\n";
        // An entry counts once its whole ending is there; an unfinished tail is left out.
        const size_t end = added.find(lineEnds, at);
        if (end == std::string::npos) break;
        const std::string entry = added.substr(at, end - at);
        // The text begins after the first stamp ending in the entry. An entry without a stamp is
        // kept whole.
        const size_t text = entry.find(stampEnd);
        texts.push_back(text == std::string::npos ? entry : entry.substr(text + stampEnd.size()));
        at = end + lineEnds.size();
    }
    return texts;
}

// Compares the full list of new entries for each state, so a missing, extra or swapped line fails.
// State 1 writes its update line alone, and state 3 adds the line for an unexpected value without
// telling the client. The last 2 shows that the window still handles a known state after an
// unknown one.
TEST_F(MainWindow, EveryStateLogsItsUpdateLineFirstAndTheStateLineAfterIt) {
    const std::pair<int, std::vector<std::wstring>> cases[] = {
        {2, {L"连接状态更新： ", L"连接状态： 已连接 | 加速状态： 已加速"}},
        {1, {L"连接状态更新： "}},
        {0, {L"连接状态更新： ", L"连接状态： 未连接 | 加速状态： 未加速"}},
        {3, {L"连接状态更新： ", L"意外的返回值..."}},
        {2, {L"连接状态更新： ", L"连接状态： 已连接 | 加速状态： 已加速"}},
    };
    for (const auto& [value, lines] : cases) {
        const std::string before = ReadJslog();
        client_->Clear();
        SendMessageW(hwnd_, PM_DIALER_STATUS, 1, value);
        std::vector<std::string> expected;
        for (const std::wstring& line : lines) expected.push_back(WideToAnsi(line));
        EXPECT_EQ(EntriesSince(before), expected) << value;
        // The states the client hears of reach it once.
        EXPECT_EQ(client_->Received(PM_SPEED_STATUS).size(), value == 0 || value == 2 ? 1u : 0u) << value;
    }
}

// The values lie on both sides of each limit: 60 is still green and 61 yellow, 119 still yellow
// and 120 red. 130 stands for the range above.
TEST_F(MainWindow, PingTextAndColourAtTheBoundaries) {
    const std::pair<int, QnUi::Argb> cases[] = {{60, 0xFF0ECC00}, {61, 0xFFE6D11A}, {119, 0xFFE6D11A}, {120, 0xFFFC0000}, {130, 0xFFFC0000}};
    for (auto [ms, colour] : cases) {
        SendMessageW(hwnd_, PM_DIALER_STATUS, 3, ms);
        EXPECT_EQ(Text(L"text_ping"), std::to_wstring(ms) + L"ms");
        EXPECT_EQ(Colour(L"text_ping"), colour) << ms;
        EXPECT_TRUE(Visible(L"text_ping"));
    }
}

TEST_F(MainWindow, StatusTextsNeverComeFromAMessageParameter) {
    dlg_->Controller().OnStatusText(L"正在连接服务器");
    EXPECT_EQ(Text(L"text_vpnInfo"), L"正在连接服务器");
    const auto copies = client_->Received(WM_COPYDATA);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].tag, 0u);
    EXPECT_EQ(copies[0].bytes, (std::wcslen(L"正在连接服务器") + 1) * sizeof(wchar_t));
    EXPECT_EQ(copies[0].text, std::wstring(L"正在连接服务器") + L'\0');
    // Any process may send this number with any value; none is read as an address.
    for (LPARAM bad : {LPARAM(0), LPARAM(1), LPARAM(0xDEADBEEF), LPARAM(-1)}) {
        SendMessageW(hwnd_, PM_DIALER_STATUS, 2, bad);
        PostMessageW(hwnd_, PM_DIALER_STATUS, 2, bad);
    }
    PumpFor(50);
    EXPECT_EQ(Text(L"text_vpnInfo"), L"正在连接服务器");
    EXPECT_TRUE(IsWindow(hwnd_));
}

// The window answers a query with the same message number, here 10001 for the line and 0 for the
// speed state of a new window. WM_COPYDATA without data must return 0, and the two messages sent
// after the clearing must not cause a speed report.
TEST_F(MainWindow, AnswersTheClientsMessages) {
    PostMessageW(hwnd_, PM_CURRENT_LINE, 0, 0);
    ASSERT_TRUE(client_->WaitFor(PM_CURRENT_LINE, 10001, 2000));
    PostMessageW(hwnd_, PM_SPEED_STATUS, 0, 0);
    ASSERT_TRUE(client_->WaitFor(PM_SPEED_STATUS, 0, 2000));
    EXPECT_EQ(SendMessageW(hwnd_, WM_COPYDATA, 0, 0), 0);
    client_->Clear();
    PostMessageW(hwnd_, PM_VIP_STOP, 0, 0);
    PostMessageW(hwnd_, PM_SPEED_INVALIDATE, 0, 0);
    PumpFor(100);
    EXPECT_TRUE(client_->Received(PM_SPEED_STATUS).empty());
    EXPECT_TRUE(IsWindow(hwnd_));
    // The exit command closes: the loop ends with 0.
    PostMessageW(hwnd_, PM_EXIT, 0, 0);
    // The loop runs inside the test and returns because the exit command posted before it is
    // already waiting in the queue.
    EXPECT_EQ(QnUi::Window::MessageLoop(dlg_.get()), 0);
}

// The tray command gives 1 where PM_EXIT gives 0, so the exit code tells the two ways of closing
// apart. The window must be gone when the loop returns.
TEST_F(MainWindow, TheTrayExitCommandEndsTheLoopWithOne) {
    PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(CMainDlg_SW::TrayExitCommand, 0), 0);
    EXPECT_EQ(QnUi::Window::MessageLoop(dlg_.get()), 1);
    EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(MainWindow, ConnectStartsTheDialerOnTheCurrentLineAndItsReportsReachTheClient) {
    PostMessageW(hwnd_, PM_CONNECT, 0, 0);
    const std::wstring line = DialerCommandLineOf(0);
    EXPECT_NE(line.find(L"SpeedUpQn.exe\" connect " + std::to_wstring(GetCurrentProcessId()) + L" 10001 0 0"),
              std::wstring::npos) << line;
    ASSERT_TRUE(client_->WaitFor(PM_SPEED_STATUS, 2, 10000));
    EXPECT_EQ(Text(L"text_speedInfo"), L"已加速");
    EXPECT_TRUE(Visible(L"win_stop"));
    // A connect without time left does nothing at all.
    StopDialer();
    account_->hasTime = false;
    const int starts = script_.Starts();
    PostMessageW(hwnd_, PM_CONNECT, 0, 0);
    // Nothing signals that a request was ignored, so the test leaves half a second for a start
    // that must not come.
    PumpFor(500);
    EXPECT_EQ(script_.Starts(), starts);
}

// The account's buttons, whether the shipped layout has them or a layout adds them.
TEST_F(MainWindow, AccountButtonsOpenTheirPageOrLogOut) {
    struct Case {
        const wchar_t* name;
        std::vector<int> pages;
        int logouts;
    };
    for (const Case& c : {Case{L"btn_login", {2}, 0}, Case{L"btn_usercenter", {2}, 0}, Case{L"btn_chongzhi", {1}, 0},
                          Case{L"btn_logout", {}, 1}, Case{L"btn_unknown", {}, 0}}) {
        SCOPED_TRACE(std::wstring(c.name));
        account_->pagesShown.clear();
        account_->logouts = 0;
        // A control that is not part of the layout and carries just a name. The window must choose
        // the action by that name, so the test also covers buttons the layout lacks, and
        // "btn_unknown" covers a name without an action.
        QnUi::Control button;
        button.SetName(c.name);
        dlg_->Notify({QnUi::EventKind::Click, &button, 0, 0, {}});
        EXPECT_EQ(account_->pagesShown, c.pages);
        EXPECT_EQ(account_->logouts, c.logouts);
        // Only a click acts.
        dlg_->Notify({QnUi::EventKind::StateChanged, &button, 0, 0, {}});
        EXPECT_EQ(account_->pagesShown, c.pages);
    }
    for (const wchar_t* shipped : {L"btn_usercenter", L"btn_logout"}) EXPECT_NE(Find(shipped), nullptr) << shipped;
}

TEST_F(MainWindow, LineChangeFromThePanelAsksFirst) {
    // The panel toggles.
    EXPECT_FALSE(Visible(L"wnd_changeNet"));
    dlg_->Notify({QnUi::EventKind::Click, Find(L"btn_changeNet"), 0, 0, {}});
    EXPECT_TRUE(Visible(L"wnd_changeNet"));
    auto* asia = dynamic_cast<QnUi::Option*>(dlg_->FindControlById(10005));
    ASSERT_NE(asia, nullptr);
    EXPECT_TRUE(asia->IsClass(L"radio2"));
    EXPECT_TRUE(dynamic_cast<QnUi::Option*>(dlg_->FindControlById(10001))->IsChecked());
    asia->SetChecked(true);  // as a click on the item does
    MsgBox& box = dlg_->ConfirmationBox();
    ASSERT_TRUE(box.Exists());
    EXPECT_TRUE(IsWindowVisible(box.GetHWND()));
    EXPECT_FALSE(Visible(L"wnd_changeNet"));
    EXPECT_EQ(box.ControlText(L"text_tip"), L"确定切换到南美线路？");
    EXPECT_EQ(context_.selectedLine, 10005);
    EXPECT_EQ(dlg_->Controller().lineName(), L"南美线路");
    RECT r{};
    GetWindowRect(box.GetHWND(), &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_TRUE(GetWindowLongW(box.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);

    // "No" keeps the line.
    PostClick(box.GetHWND(), CentreOf(box.FindControl(L"btn_NO")->GetPos()));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(box.GetHWND()); }, 5000));
    EXPECT_EQ(context_.currentLine, 10001);
    EXPECT_EQ(Text(L"text_netchoose"), L"当前线路： 全网线路");
    EXPECT_EQ(script_.Starts(), 0);

    // The system close only hides.
    dynamic_cast<QnUi::Option*>(dlg_->FindControlById(10001))->SetChecked(true);
    ASSERT_TRUE(IsWindowVisible(box.GetHWND()));
    EXPECT_EQ(box.ControlText(L"text_tip"), L"确定切换到全网线路？");
    SendMessageW(box.GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(box.GetHWND()));
    EXPECT_EQ(context_.currentLine, 10001);

    // "Yes" switches and restarts the dialer on the new line.
    dynamic_cast<QnUi::Option*>(dlg_->FindControlById(10004))->SetChecked(true);
    EXPECT_EQ(box.ControlText(L"text_tip"), L"确定切换到澳洲线路？");
    PostClick(box.GetHWND(), CentreOf(box.FindControl(L"btn_YES")->GetPos()));
    ASSERT_TRUE(PumpUntil([&] { return context_.currentLine == 10004; }, 5000));
    EXPECT_FALSE(IsWindowVisible(box.GetHWND()));
    EXPECT_EQ(Text(L"text_netchoose"), L"当前线路： 澳洲线路");
    EXPECT_NE(DialerCommandLineOf(0).find(L" 10004 0 0"), std::wstring::npos);
    EXPECT_TRUE(WaitForLineChange(20000));
}

TEST_F(MainWindow, LineChangeFromTheClientSwitchesAtOnce) {
    PostMessageW(hwnd_, PM_CHANGE_LINE, 10004, 0);
    ASSERT_TRUE(PumpUntil([&] { return context_.currentLine == 10004; }, 5000));
    EXPECT_EQ(Text(L"text_netchoose"), L"当前线路： 澳洲线路");
    EXPECT_FALSE(dlg_->ConfirmationBox().Exists());
    EXPECT_NE(DialerCommandLineOf(0).find(L" 10004 0 0"), std::wstring::npos);
    ASSERT_TRUE(WaitForLineChange(20000));
    ASSERT_TRUE(client_->WaitFor(PM_SPEED_STATUS, 2, 10000));
    PostMessageW(hwnd_, PM_CURRENT_LINE, 0, 0);
    EXPECT_TRUE(client_->WaitFor(PM_CURRENT_LINE, 10004, 2000));

    // Ids outside the table are refused with a log line.
    const size_t refused = JslogCount(L"不存在, 不切换");
    for (WPARAM bad : {WPARAM(0), WPARAM(10007), WPARAM(99999)}) PostMessageW(hwnd_, PM_CHANGE_LINE, bad, 0);
    PumpFor(200);
    EXPECT_EQ(JslogCount(L"不存在, 不切换"), refused + 3);
    EXPECT_EQ(context_.currentLine, 10004);
    EXPECT_EQ(Text(L"text_netchoose"), L"当前线路： 澳洲线路");
}

TEST_F(MainWindow, TheLastRequestedLineWinsAndOneDialerRunsAtATime) {
    PostMessageW(hwnd_, PM_CHANGE_LINE, 10002, 0);
    PostMessageW(hwnd_, PM_CHANGE_LINE, 10003, 0);
    PostMessageW(hwnd_, PM_CHANGE_LINE, 10006, 0);
    ASSERT_TRUE(PumpUntil([&] { return context_.currentLine == 10006; }, 5000));
    ASSERT_TRUE(WaitForLineChange(40000));
    // A dialer ended before it got going has not claimed a start of the script.
    ASSERT_TRUE(PumpUntil([&] {
        const int n = script_.Starts();
        return n >= 1 && script_->journal[n - 1].written && std::wcsstr(script_->journal[n - 1].commandLine, L" 10006 0 0");
    }, 15000));
    const int starts = script_.Starts();
    EXPECT_LE(starts, 2);  // the first change, then one more for everything asked meanwhile
    for (int i = 0; i + 1 < starts; ++i) {
        // Every earlier dialer has ended before the last one started.
        UniqueHandle earlier(OpenProcess(SYNCHRONIZE, FALSE, script_->journal[i].processId));
        EXPECT_TRUE(!earlier || WaitForSingleObject(earlier.Get(), 0) == WAIT_OBJECT_0) << i;
    }
    EXPECT_TRUE(dlg_->Controller().Dialer().IsDialerRunning());
}

// Puts a program name into the named 260-byte memory from which the notice takes its text, room
// for 130 wide characters. With fillAll the terminator is left out. Both long names of the test
// fill the block: 129 characters and a terminator, or 130 without one, are 130 * 2 = 260 bytes.
void WriteProcessName(const std::wstring& name, bool fillAll) {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 260, L"G_MM_QUELLAN");
    ASSERT_NE(mapping, nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 260);
    ASSERT_NE(view, nullptr);
    // An existing mapping of this name is opened again with its old content, so it is cleared
    // first; a shorter name would otherwise be followed by the rest of a longer one.
    std::memset(view, 0, 260);
    std::memcpy(view, name.c_str(), std::min<size_t>(260, (name.size() + (fillAll ? 0 : 1)) * sizeof(wchar_t)));
    UnmapViewOfFile(view);
    static HANDLE keep = nullptr;  // the memory lives while the test program does
    // The new handle is already open when the old one is closed, so the named memory does not
    // vanish between two calls.
    if (keep) CloseHandle(keep);
    keep = mapping;
}

// Checks the notice's text, size, place and styles, then names of the greatest length, and last
// that each new request restarts the timer which hides the box.
TEST_F(MainWindow, ProcessBoxAtTheBottomRightWithTheProgramName) {
    WriteProcessName(L"game.exe", false);
    SendMessageW(hwnd_, PM_SHOW_PROCESS_BOX, 0, 0);
    ProcessBox& box = dlg_->ProcessNoticeBox();
    ASSERT_TRUE(box.Exists());
    EXPECT_TRUE(box.IsInitialised());
    EXPECT_TRUE(IsWindowVisible(box.GetHWND()));
    EXPECT_EQ(box.ControlText(L"processtext"), L"game.exe 正在加速中....");
    RECT r{};
    GetWindowRect(box.GetHWND(), &r);
    EXPECT_EQ(r.right - r.left, 349);
    EXPECT_EQ(r.bottom - r.top, 75);
    // With a full-screen client area of 1920 by 1017 the box would lie at 1920 - 349 - 15 = 1556
    // and 1017 - 75 - 40 = 902.
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXFULLSCREEN) - 349 - 15);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYFULLSCREEN) - 75 - 40);
    const LONG ex = GetWindowLongW(box.GetHWND(), GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(box.GetHWND(), GW_OWNER), nullptr);

    // Names of 129 characters with a terminator and of 130 without one.
    const std::wstring name129(129, L'甲'), name130 = std::wstring(129, L'乙') + L'丙';
    WriteProcessName(name129, false);
    PumpFor(1500);
    SendMessageW(hwnd_, PM_SHOW_PROCESS_BOX, 0, 0);  // restarts the 3 s timer
    EXPECT_EQ(box.ControlText(L"processtext"), name129 + L" 正在加速中....");
    WriteProcessName(name130, true);
    SendMessageW(hwnd_, PM_SHOW_PROCESS_BOX, 0, 0);
    // This name leaves no terminator in the block, so the reader has to stop at the block's size
    // and still show all 130 characters.
    EXPECT_EQ(box.ControlText(L"processtext"), name130 + L" 正在加速中....");
    PumpFor(2000);  // 3.5 s after the first request, 2 s after the last
    EXPECT_TRUE(IsWindowVisible(box.GetHWND()));
    // About one second of the restarted timer is left here; the longer limit allows for a slow
    // machine.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(box.GetHWND()); }, 4000));
}

TEST_F(MainWindow, ReminderBoxNearTheTopRightForSixSeconds) {
    SendMessageW(hwnd_, PM_SHOW_REMINDER, 0, 0);
    TishiKuangBox& box = dlg_->ReminderBox();
    ASSERT_TRUE(box.Exists());
    // Waits for the end of the opening animation, so that the size and place below are measured
    // when they are final.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(box.GetHWND()) && !box.IsAnimating(); }, 3000));
    RECT r{};
    GetWindowRect(box.GetHWND(), &r);
    EXPECT_EQ(r.right - r.left, 439);
    EXPECT_EQ(r.bottom - r.top, 88);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXFULLSCREEN) - 439 - 200);
    EXPECT_EQ(r.top, 10);
    EXPECT_TRUE(GetWindowLongW(box.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Four seconds lie inside the six and must leave the box up. The wait that follows runs to
    // about nine, so a box that stays open fails.
    PumpFor(4000);
    EXPECT_TRUE(IsWindowVisible(box.GetHWND()));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(box.GetHWND()); }, 5000));
}

// Replaces the notice address with that of a local program, which the window must refuse to open.
class MainWindowNotice : public MainWindow {
protected:
    void Customise(MainDlgOptions& options) override { options.noticeLinkOverride = L"file:///C:/windows/notepad.exe"; }
};

TEST_F(MainWindowNotice, OnlyWebAddressesAreOpened) {
    const size_t refused = JslogCount(L"公告地址不是网页地址");
    SendMessageW(hwnd_, PM_OPEN_NOTICE, 0, 0);
    EXPECT_EQ(JslogCount(L"公告地址不是网页地址"), refused + 1);
}

// Points the version check at a port where nothing answers, so that initialisation stays in its
// wait until something else ends it. The flag has to be cleared before the base SetUp reads it;
// the test then sends WM_INITDIALOG at a moment of its choice.
class MainWindowWithoutService : public MainWindow {
protected:
    void SetUp() override {
        initialise_ = false;
        MainWindow::SetUp();
    }
    void Customise(MainDlgOptions& options) override {
        options.versionTarget.apiBase = "https://localhost:1";  // nothing answers there
    }
};

// Runs on a second thread, because the test's own thread is inside SendMessageW at that time and
// cannot post the exit command itself.
DWORD WINAPI PostExitLater(void* hwnd) {
    Sleep(1500);
    PostMessageW(static_cast<HWND>(hwnd), PM_EXIT, 0, 0);
    return 0;
}

TEST_F(MainWindowWithoutService, TheExitCommandEndsTheWaitForTheVersionCheck) {
    PostMessageW(hwnd_, PM_CURRENT_LINE, 0, 0);  // waits in the queue meanwhile
    UniqueHandle poster(CreateThread(nullptr, 0, &PostExitLater, hwnd_, 0, nullptr));
    const DWORD start = GetTickCount();
    SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
    const DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 1400u);
    EXPECT_LT(took, 4000u);
    EXPECT_FALSE(dlg_->Controller().IsInitialised());
    EXPECT_TRUE(client_->Received(PM_CURRENT_LINE).empty());
    EXPECT_EQ(QnUi::Window::MessageLoop(dlg_.get()), 0);
    EXPECT_TRUE(JslogContains(L"版本检测未完成, 收到退出命令"));
}

}  // namespace

namespace {

// The window's end while its workers are blocked: within the bound, and nothing of theirs
// reaches the client afterwards (a display reset would report PM_SPEED_STATUS 0 to it).
TEST_F(MainWindow, GoesWhileAStopWaitsForADialerThatIgnoresTheDisconnect) {
    script_.SetRuns({DialerScript::MakeRun({DialerScript::State(50, 1), DialerScript::State(50, 2)}, true)});
    PostMessageW(hwnd_, PM_CONNECT, 0, 0);
    ASSERT_NE(DialerCommandLineOf(0), L"<not started>");
    ASSERT_TRUE(client_->WaitFor(PM_SPEED_STATUS, 2, 10000));
    const DWORD dialerId = script_->journal[0].processId;
    dlg_->Controller().StopDialerOnWorker();
    PumpFor(500);
    client_->Clear();
    const ULONGLONG start = GetTickCount64();
    dlg_.reset();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    PumpFor(DialerControl::DisconnectWaitMs + 1500);
    EXPECT_TRUE(client_->Received(PM_SPEED_STATUS).empty());
    UniqueHandle dialer(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, dialerId));
    if (dialer) TerminateProcess(dialer.Get(), 0);
}

// Finds the dialer's error box of this process, notes the thread that owns it and closes it.
struct BoxCloser {
    std::atomic<DWORD> boxThread{0};
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    static DWORD WINAPI Run(void* self) {
        auto* closer = static_cast<BoxCloser*>(self);
        // Looks for up to 1500 * 10 ms = 15 s. The sleep stands in the loop's step, so a continue
        // also waits 10 ms before the next look.
        for (int wait = 0; wait < 1500; ++wait, Sleep(10)) {
            // "#32770" is the system's window class for dialogs, message boxes included. The
            // caption and the process id narrow the search to the box of this process.
            HWND box = FindWindowW(L"#32770", ErrorBoxCaption);
            DWORD pid = 0;
            const DWORD thread = box ? GetWindowThreadProcessId(box, &pid) : 0;
            if (!box || pid != GetCurrentProcessId()) continue;
            closer->boxThread = thread;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            break;
        }
        // Set after a timeout as well, so the test does not wait in vain. boxThread is then still
        // 0, which the test checks before it compares threads.
        SetEvent(closer->done.Get());
        return 0;
    }
};

class MainWindowWithoutDialer : public MainWindow {
protected:
    void Customise(MainDlgOptions& options) override {
        // The path's last character is cut because the window adds the separator itself: its
        // config path is the program folder plus "\config.ini".
        options.programFolder = folder_.Path().substr(0, folder_.Path().size() - 1);
    }
    // Constructed before SetUp calls Customise. It is destroyed before the base class's members,
    // but TearDown has ended the dialog by then.
    ScratchFolder folder_{L"maindlg-nodialer"};
};

// Every window of the plug-in is the UI thread's, the box of a failed start included.
TEST_F(MainWindowWithoutDialer, AReconnectsFailedStartShowsItsBoxOnTheWindowsThread) {
    BoxCloser closer;
    UniqueHandle watcher(CreateThread(nullptr, 0, &BoxCloser::Run, &closer, 0, nullptr));
    PostMessageW(hwnd_, PM_CHANGE_LINE, 10004, 0);
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(closer.done.Get(), 0) == WAIT_OBJECT_0; }, 20000));
    ASSERT_NE(closer.boxThread.load(), 0u);
    EXPECT_EQ(closer.boxThread.load(), GetCurrentThreadId());
    EXPECT_TRUE(WaitForLineChange(5000));
    client_->Clear();
    const ULONGLONG start = GetTickCount64();
    dlg_.reset();
    EXPECT_LT(GetTickCount64() - start, 5000u);
    PumpFor(500);
    EXPECT_TRUE(client_->Received(PM_SPEED_STATUS).empty());
    WaitForSingleObject(watcher.Get(), 5000);
}

// The version check that never answers is given up when the window goes.
TEST_F(MainWindowWithoutService, GoesWhileTheVersionCheckStillRetries) {
    UniqueHandle poster(CreateThread(nullptr, 0, &PostExitLater, hwnd_, 0, nullptr));
    SendMessageW(hwnd_, WM_INITDIALOG, 0, 0);
    EXPECT_FALSE(dlg_->Controller().IsInitialised());
    const ULONGLONG start = GetTickCount64();
    dlg_.reset();
    EXPECT_LT(GetTickCount64() - start, 2000u);
    const size_t checks = JslogCount(L"检测支持版本...");
    PumpFor(1500);  // several retry periods of this suite
    EXPECT_LE(JslogCount(L"检测支持版本..."), checks + 1);
}

}  // namespace
