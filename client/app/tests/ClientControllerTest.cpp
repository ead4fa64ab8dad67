// The client's controller without its window: a view that records what it is shown and
// asked, a page host that records what the page is told (or none), an agent that records its
// calls, and the test's own queue as the UI thread's. Worker bodies whose timing matters are
// the test's; the others are the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "client/ClientFolder.h"
#include "client/app/ClientController.h"
#include "client/app/tests/PlantedMarket.h"
#include "client/app/tests/WindowTestHelpers.h"
#include "common/Contract.h"
#include "common/TextConvert.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestUiQueue.h"

namespace {

const std::wstring OwnPageUrl = AnsiToWide(BuildSettings::PageBaseUrl) + L"newClientIndex.html?channel=t";

// What outlives the controller: the page's and the agent's records and the teardown's order.
struct Record {
    std::vector<std::wstring> navigations;
    std::vector<std::wstring> scripts;
    std::vector<std::string> teardown;
    std::vector<std::string> agentCalls;
    int CountScripts(const std::wstring& part) const {
        int n = 0;
        for (const std::wstring& s : scripts)
            if (s.find(part) != std::wstring::npos) ++n;
        return n;
    }
    int CountAgent(const std::string& call) const {
        int n = 0;
        for (const std::string& c : agentCalls)
            if (c == call) ++n;
        return n;
    }
};

class RecordingPage final : public IPageHost, public QnUi::IPageScript {
public:
    explicit RecordingPage(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    ~RecordingPage() override { record_->teardown.push_back("page freed"); }
    // Runs inside Execute, as the page's script would (it may answer within the call).
    std::function<void(const std::wstring&)> onScript;

    void SetEventHandler(QnUi::WebBrowserEventHandler* handler) override {
        if (!handler) record_->teardown.push_back("page detached");
        handler_ = handler;
    }
    void SetAutoNavigation(bool) override {}
    bool Navigate(const std::wstring& url) override {
        record_->navigations.push_back(url);
        return true;
    }
    QnUi::IPageScript* GetPageWindow() override { return this; }
    std::wstring TopDocumentUrl() const override { return OwnPageUrl; }
    QnUi::BrowserControl* Control() const override { return nullptr; }
    HRESULT Execute(const wchar_t* script, const wchar_t*) override {
        record_->scripts.push_back(script);
        if (onScript) onScript(script);
        return S_OK;
    }
    bool HasHandler() const { return handler_ != nullptr; }

private:
    std::shared_ptr<Record> record_;
    QnUi::WebBrowserEventHandler* handler_ = nullptr;
};

class RecordingAgent final : public ISpeedAgent {
public:
    RecordingAgent(std::shared_ptr<Record> record, int mode) : record_(std::move(record)), mode_(mode) {}
    ~RecordingAgent() override { record_->teardown.push_back("agent freed"); }
    void SetMode(int mode) override { mode_ = mode; }
    void Start(const char* userId) override { record_->agentCalls.push_back(userId ? userId : "Start"); }
    void Stop() override { record_->agentCalls.push_back("Stop"); }
    bool StartGame(int, int) override { return true; }
    bool ChangeLine(int line) override {
        record_->agentCalls.push_back("ChangeLine " + std::to_string(line));
        return true;
    }
    std::wstring GetPageUrl() override { return OwnPageUrl; }
    std::string GetChannel() override { return "t"; }
    int GetMode() override { return mode_; }

private:
    std::shared_ptr<Record> record_;
    int mode_;
};

// The view: records what it is shown and asked. Its handle is a message-only window that
// hands what the bridge and the game watch post (3036, 3037, 3038) to the controller, as the
// login window does, while one is bound.
class RecordingView final : public ILoginView {
public:
    RecordingView() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ControllerTestView";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingView() override { DestroyWindow(hwnd_); }
    void Bind(ClientController* controller) { controller_ = controller; }

    std::vector<LoginViewState> renders;
    std::vector<std::wstring> boxes;
    std::vector<UINT> received;  // 3036..3038, whether bound or not
    int fronts = 0;
    int trayMenus = 0;
    int quits = 0;

    void Render(const LoginViewState& state) override { renders.push_back(state); }
    void ShowPageMessageBox(const std::wstring& text) override { boxes.push_back(text); }
    void BringToFront() override { ++fronts; }
    void ShowTrayMenu() override { ++trayMenus; }
    void Quit() override { ++quits; }
    HWND Handle() const override { return hwnd_; }
    const LoginViewState& Last() const { return renders.back(); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message >= ClientMsg::FinishExit && message <= ClientMsg::StartShopExit) {
            self->received.push_back(message);
            if (ClientController* c = self->controller_) {
                if (message == ClientMsg::FinishExit) c->FinishExit();
                else if (message == ClientMsg::GameExit) c->ExitPubgNotify();
                else c->StartShopWithExitUrl();
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    HWND hwnd_ = nullptr;
    ClientController* controller_ = nullptr;
};

// An event the test opens; a body waits for it or for its stop, at most 10 s.
struct Gate {
    UniqueHandle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    void Open() { SetEvent(event.Get()); }
    // True when opened, false when stopped or after 10 s.
    bool Wait(const WorkerStop& stop) const {
        HANDLE waits[] = {stop.Event(), event.Get()};
        return WaitForMultipleObjects(2, waits, FALSE, 10000) == WAIT_OBJECT_0 + 1;
    }
};

bool FixedNetwork(QUELLAN_UTIL::NetworkInfo& info) {
    info.ip = "10.1.2.3";
    info.mac = "0a-0b-0c-0d-0e-0f";
    info.gatewayip = "10.1.2.1";
    info.gatewaymac = "01-02-03-04-05-06";
    return true;
}

void AnswerExitUrl(ClientController& controller, const std::wstring& url) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(url.c_str());
    controller.Bridge()->HandleJsCallback(JsNotifyExitUrl, &v);
    VariantClear(&v);
}

class Controller : public ::testing::Test {
protected:
    DebugOutputCapture capture;
    TestUiQueue queue;
    RecordingView view;
    std::shared_ptr<Record> record = std::make_shared<Record>();
    ClientControllerSetup setup;
    int agentMode = PluginMode;
    std::unique_ptr<ClientController> controller;
    RecordingPage* page = nullptr;  // the controller's, while it has it

    void SetUp() override {
        setup.network = FixedNetwork;
        setup.makeAgent = [this](IIPCInterface&) { return std::make_unique<RecordingAgent>(record, agentMode); };
        // No statistics report from the tests.
        setup.bodies.stat = [] { return Worker<>::Body([](Worker<>::Context&) {}); };
    }
    void TearDown() override { Destroy(); }

    void Make(bool withPage = true) {
        controller = std::make_unique<ClientController>(view, queue.Poster(), setup);
        view.Bind(controller.get());
        std::unique_ptr<RecordingPage> host;
        if (withPage) host = std::make_unique<RecordingPage>(record);
        page = host.get();
        controller->Start(std::move(host));
    }
    void Destroy() {
        view.Bind(nullptr);
        page = nullptr;
        controller.reset();
    }
    // Runs the queue and this thread's window messages until `done` or `ms` passed.
    bool Until(const std::function<bool()>& done, DWORD ms = 5000) {
        const ULONGLONG until = GetTickCount64() + ms;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            queue.Pump(0);
            if (done()) return true;
            if (GetTickCount64() >= until) return false;
            Sleep(5);
        }
    }
    void Drain(DWORD ms) {
        Until([] { return false; }, ms);
    }
    bool Has(const std::string& part) const { return capture.CountContaining(part) > 0; }
    int Count(const std::string& part) const { return capture.CountContaining(part); }
    std::string Dump() const { return capture.Text(); }
};

}  // namespace

TEST_F(Controller, StartHidesTheWindowNavigatesAndShowsItOnlyWhenThePageLoaded) {
    Make();
    ASSERT_FALSE(view.renders.empty());
    EXPECT_FALSE(view.Last().windowShown);
    EXPECT_TRUE(view.Last().trayIconShown);
    EXPECT_EQ(record->navigations, (std::vector<std::wstring>{L"about:blank", OwnPageUrl}));
    EXPECT_TRUE(page->HasHandler());
    ASSERT_NE(controller->Bridge(), nullptr);
    EXPECT_EQ(controller->PageHost(), page);

    // Another document only logs.
    controller->OnPageDocumentComplete("about:blank");
    EXPECT_FALSE(view.Last().windowShown);
    // The page: the window is shown, then (from the show-front worker) the page's control
    // and the window come forward.
    controller->OnPageDocumentComplete(WideToAnsi(OwnPageUrl));
    EXPECT_TRUE(view.Last().windowShown);
    EXPECT_EQ(view.fronts, 0);
    ASSERT_TRUE(Until([&] { return view.fronts == 1; }));
    EXPECT_TRUE(view.Last().browserShown);
}

TEST_F(Controller, TheButtonsTheRestoreAndTheExitChangeWhatTheViewShows) {
    Make();
    controller->OnPageDocumentComplete(WideToAnsi(OwnPageUrl));
    ASSERT_TRUE(Until([&] { return view.fronts == 1; }));

    controller->CloseClicked();
    EXPECT_FALSE(view.Last().windowShown);
    EXPECT_FALSE(view.Last().browserShown);
    controller->Restore();
    EXPECT_TRUE(view.Last().windowShown);
    EXPECT_FALSE(view.Last().browserShown) << "the page's control comes back with the show-front step";
    ASSERT_TRUE(Until([&] { return view.fronts == 2; }));
    EXPECT_TRUE(view.Last().browserShown);

    controller->MinimiseClicked();
    EXPECT_TRUE(view.Last().minimised);
    EXPECT_FALSE(view.Last().browserShown);
    controller->Restore();
    EXPECT_FALSE(view.Last().minimised);
    ASSERT_TRUE(Until([&] { return view.fronts == 3; }));

    controller->ShowAdvertLayout();
    EXPECT_TRUE(view.Last().advertLayout);
    EXPECT_TRUE(view.Last().windowShown);

    controller->TrayMenuRequested();
    EXPECT_EQ(view.trayMenus, 1);
    controller->RequestExit();
    EXPECT_FALSE(view.Last().windowShown);
    EXPECT_FALSE(view.Last().trayIconShown);
    controller->TrayMenuRequested();
    EXPECT_EQ(view.trayMenus, 1) << "no menu once the exit took the icon away";
}

// The refresh's result starts the macinfo timer; the speed-up stops it for good. Whichever of
// the two results arrives first, once acceleration has started the timer stays stopped.
TEST_F(Controller, MacInfoTimerRefreshResultFirstThenSpeedup) {
    auto refreshGate = std::make_shared<Gate>();
    auto speedGate = std::make_shared<Gate>();
    setup.bodies.refreshPage = [refreshGate](HANDLE) {
        return Worker<RefreshResult>::Body([refreshGate](Worker<RefreshResult>::Context& context) {
            if (refreshGate->Wait(context.Stop())) context.Deliver(RefreshResult{true});
        });
    };
    setup.bodies.speedup = [speedGate](bool) {
        return Worker<SpeedupResult>::Body([speedGate](Worker<SpeedupResult>::Context& context) {
            if (speedGate->Wait(context.Stop())) context.Deliver(SpeedupResult{});
        });
    };
    // A fast timer, so its ticks are seen reaching the page.
    setup.bodies.macInfoTimer = [] {
        return Worker<>::Body([](Worker<>::Context& context) {
            while (!context.Stop().WaitFor(20)) context.Deliver({});
        });
    };
    Make();
    const std::wstring macInfo = L"window.cppnotifymacinfo(\"10.1.2.3\",\"0a-0b-0c-0d-0e-0f\",\"01-02-03-04-05-06\")";

    controller->StartRefreshPageProc();
    Drain(100);
    EXPECT_FALSE(controller->IsMacInfoTimerRunning()) << "not before the refresh's result";
    refreshGate->Open();
    ASSERT_TRUE(Until([&] { return controller->IsMacInfoTimerRunning(); }));
    ASSERT_TRUE(Until([&] { return record->CountScripts(macInfo) >= 3; })) << "the result, then the ticks";

    controller->StartSpeedupProc();
    EXPECT_FALSE(controller->IsMacInfoTimerRunning()) << "the first start command stops it";
    int seen = record->CountScripts(macInfo);
    Drain(150);
    EXPECT_EQ(record->CountScripts(macInfo), seen) << "no tick after the stop";
    speedGate->Open();
    Drain(150);
    EXPECT_FALSE(controller->IsMacInfoTimerRunning());

    // A later refresh tells the page once and starts no timer; neither does the message.
    controller->StartRefreshPageProc();
    ASSERT_TRUE(Until([&] { return record->CountScripts(macInfo) == seen + 1; }));
    controller->StartMacInfoTimer();
    Drain(150);
    EXPECT_FALSE(controller->IsMacInfoTimerRunning());
    EXPECT_EQ(record->CountScripts(macInfo), seen + 1);
}

TEST_F(Controller, MacInfoTimerSpeedupResultFirstThenRefresh) {
    auto refreshGate = std::make_shared<Gate>();
    auto speedGate = std::make_shared<Gate>();
    auto speedDelivered = std::make_shared<std::atomic<bool>>(false);
    setup.bodies.refreshPage = [refreshGate](HANDLE) {
        return Worker<RefreshResult>::Body([refreshGate](Worker<RefreshResult>::Context& context) {
            if (refreshGate->Wait(context.Stop())) context.Deliver(RefreshResult{true});
        });
    };
    setup.bodies.speedup = [speedGate, speedDelivered](bool) {
        return Worker<SpeedupResult>::Body([speedGate, speedDelivered](Worker<SpeedupResult>::Context& context) {
            if (speedGate->Wait(context.Stop())) *speedDelivered = context.Deliver(SpeedupResult{});
        });
    };
    Make();
    const std::wstring macInfo = L"window.cppnotifymacinfo(";

    controller->StartRefreshPageProc();  // under way, its result held back
    controller->StartSpeedupProc();
    speedGate->Open();
    ASSERT_TRUE(Until([&] { return speedDelivered->load(); }));
    Drain(50);
    refreshGate->Open();
    ASSERT_TRUE(Until([&] { return record->CountScripts(macInfo) == 1; })) << "the refresh's result still reaches the page";
    Drain(200);
    EXPECT_FALSE(controller->IsMacInfoTimerRunning());
    controller->StartMacInfoTimer();
    Drain(100);
    EXPECT_FALSE(controller->IsMacInfoTimerRunning());
    EXPECT_EQ(record->CountScripts(macInfo), 1);
}

TEST_F(Controller, SpeedStatusTwoNotifiesThePageUnlessALineChangeIsPending) {
    Make();
    RecordingWindow plugin(2024, 2028, PluginMainWindowTitleW);
    struct Case {
        int status;
        bool pending;
        bool speedFinish;   // the page is told
        bool currentLine;   // 2024 goes to the plug-in
    };
    const Case cases[] = {
        {2, false, true, true},
        {2, true, false, true},
        {1, false, false, false},
        {7, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " pending " << c.pending);
        controller->SetLineChangePending(c.pending);
        const int before = record->CountScripts(L"window.cppnotifyspeedfinish()");
        const size_t sent = plugin.Messages().size();
        controller->OnSpeedStatus(c.status);
        Drain(100);
        EXPECT_EQ(record->CountScripts(L"window.cppnotifyspeedfinish()"), before + (c.speedFinish ? 1 : 0));
        ASSERT_EQ(plugin.Messages().size(), sent + (c.currentLine ? 1 : 0));
        if (c.currentLine) {
            EXPECT_EQ(plugin.Messages().back(), static_cast<UINT>(PM_CURRENT_LINE));
        }
        EXPECT_EQ(controller->IsLineChangePending(), c.pending) << "the status leaves the flag as it was";
    }
    EXPECT_EQ(controller->GetPluginWindow(), plugin.Handle());
    // The plug-in's current line tells the page and ends the pending change.
    controller->SetLineChangePending(true);
    controller->OnCurrentLine(10004);
    EXPECT_EQ(record->CountScripts(L"window.cppnotifychangeline(3)"), 1);
    EXPECT_FALSE(controller->IsLineChangePending());
}

TEST_F(Controller, RenavigationPausesDoubleUpToAMinuteOneAtATime) {
    auto waits = std::make_shared<std::vector<DWORD>>();  // written before the worker starts
    auto gate = std::make_shared<UniqueHandle>(CreateEventW(nullptr, FALSE, FALSE, nullptr));  // one run per opening
    setup.bodies.renavigate = [waits, gate](DWORD waitMs) {
        waits->push_back(waitMs);
        return Worker<>::Body([gate](Worker<>::Context& context) {
            HANDLE h[] = {context.Stop().Event(), gate->Get()};
            if (WaitForMultipleObjects(2, h, FALSE, 10000) == WAIT_OBJECT_0 + 1) context.Deliver({});
        });
    };
    Make();
    const std::string own = WideToAnsi(OwnPageUrl);
    const DWORD expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const DWORD wait = expected[i];
        SCOPED_TRACE(wait);
        const size_t navigations = record->navigations.size();
        controller->OnPageNavigateError(own);
        ASSERT_EQ(waits->back(), wait);
        EXPECT_EQ(controller->NextRenavigateWaitMs(), std::min<DWORD>(wait * 2, 60000));
        // A second failure while one waits starts nothing.
        controller->OnPageNavigateError(own);
        EXPECT_EQ(waits->size(), i + 1);
        SetEvent(gate->Get());
        ASSERT_TRUE(Until([&] { return record->navigations.size() == navigations + 1; }));
        EXPECT_EQ(record->navigations.back(), OwnPageUrl);
    }
    // Another address's failure only logs.
    controller->OnPageNavigateError("http://other.example/");
    EXPECT_EQ(waits->size(), std::size(expected));
    EXPECT_TRUE(Has("NavigateURLError:http://other.example/"));
    // The page loads: the pauses start again from the first.
    controller->OnPageDocumentComplete(own);
    EXPECT_EQ(controller->NextRenavigateWaitMs(), RenavigateFirstWaitMs);
}

class ControllerExit : public Controller {
protected:
    void SetUp() override {
        Controller::SetUp();
        ASSERT_TRUE(marketProgram.Planted());
    }
    PlantedMarket marketProgram;
    const std::wstring& market = marketProgram.path;
    bool MarketStarted() const { return marketProgram.Started(); }
    std::wstring MarketRecord() { return marketProgram.CommandLine(); }
};

TEST_F(ControllerExit, ThePagesAnswerWithinTheWaitFinishesWithItsAddress) {
    Make();
    page->onScript = [&](const std::wstring& script) {
        if (script == L"window.cppnotifygetexiturl()") AnswerExitUrl(*controller, L"http://127.0.0.1:9/exit?a=1");
    };
    controller->RequestExit();
    ASSERT_TRUE(Until([&] { return view.quits == 1; }, 3000)) << Dump();
    EXPECT_EQ(view.received, std::vector<UINT>{ClientMsg::FinishExit});
    EXPECT_EQ(record->CountAgent("Stop"), 1);
    EXPECT_EQ(MarketRecord(), L"\"" + market + L"\" -mac:0a-0b-0c-0d-0e-0f -url:http://127.0.0.1:9/exit?a=1");
    ASSERT_TRUE(Until([&] { return Has("MonitorExitProc Event Exit"); }, 2000));
    Drain(700);
    EXPECT_FALSE(Has("MonitorExitProc TIMEOUT"));
    EXPECT_EQ(view.quits, 1);
    EXPECT_EQ(Count("[CLoginWnd] Exit End"), 1);
}

TEST_F(ControllerExit, ALateAnswerAfterTheTimeOutDoesNothing) {
    Make();
    const ULONGLONG start = GetTickCount64();
    controller->RequestExit();
    controller->RequestExit();  // a second request while the first runs changes nothing
    EXPECT_EQ(record->CountScripts(L"window.cppnotifygetexiturl()"), 1);
    ASSERT_TRUE(Until([&] { return view.quits == 1; }, 3000)) << Dump();
    EXPECT_GE(GetTickCount64() - start, ExitAnswerWaitMs - 50);
    EXPECT_TRUE(Has("MonitorExitProc TIMEOUT"));
    EXPECT_TRUE(Has("[CLoginWnd] StartShop Empty URL"));
    EXPECT_EQ(record->CountAgent("Stop"), 1);

    AnswerExitUrl(*controller, L"http://127.0.0.1:9/late");
    EXPECT_TRUE(Has("JSNotifyExitURL:http://127.0.0.1:9/late"));
    ASSERT_TRUE(Until([&] { return !view.received.empty(); })) << "the answer's 3036 arrived";
    EXPECT_EQ(view.received, std::vector<UINT>{ClientMsg::FinishExit});
    Drain(300);
    EXPECT_EQ(view.quits, 1);
    EXPECT_EQ(record->CountAgent("Stop"), 1);
    EXPECT_EQ(Count("[CLoginWnd] Exit End"), 1);
    EXPECT_FALSE(MarketStarted());
}

TEST_F(ControllerExit, WithoutAPageHostTheExitFinishesOnItsTimeOut) {
    Make(false);
    EXPECT_EQ(controller->Bridge(), nullptr);
    EXPECT_EQ(controller->PageHost(), nullptr);
    EXPECT_TRUE(record->navigations.empty());
    const ULONGLONG start = GetTickCount64();
    controller->RequestExit();
    ASSERT_TRUE(Until([&] { return view.quits == 1; }, 3000)) << Dump();
    EXPECT_GE(GetTickCount64() - start, ExitAnswerWaitMs - 50);
    EXPECT_TRUE(Has("MonitorExitProc TIMEOUT"));
    EXPECT_TRUE(Has("[CLoginWnd] StartShop Empty URL"));
    EXPECT_EQ(record->CountAgent("Stop"), 1);
    EXPECT_FALSE(view.Last().trayIconShown);
    Drain(200);
    EXPECT_EQ(view.quits, 1);
    EXPECT_FALSE(MarketStarted());
}

TEST_F(ControllerExit, GameEndSetsTheFlagBeforeAskingThePageAndOpensTheMarketWithItsAnswer) {
    Make();
    std::vector<bool> flagWhenAsked;
    std::wstring answer = L"http://127.0.0.1:9/after-game";
    page->onScript = [&](const std::wstring& script) {
        if (script != L"window.cppnotifygetexiturl()") return;
        flagWhenAsked.push_back(controller->IsGameEnded());
        if (!answer.empty()) AnswerExitUrl(*controller, answer);
    };
    controller->ExitPubgNotify();
    EXPECT_EQ(flagWhenAsked, std::vector<bool>{true});
    EXPECT_FALSE(controller->IsGameEnded()) << "the answer took it";
    ASSERT_TRUE(Until([&] { return !view.received.empty(); }));
    EXPECT_EQ(view.received, std::vector<UINT>{ClientMsg::StartShopExit});
    EXPECT_EQ(MarketRecord(), L"\"" + market + L"\" -mac:0a-0b-0c-0d-0e-0f -url:http://127.0.0.1:9/after-game");
    EXPECT_EQ(view.quits, 0) << "the client keeps running";
    // Without an answer the flag stays until the page gives one.
    answer.clear();
    controller->ExitPubgNotify();
    EXPECT_TRUE(controller->IsGameEnded());
}

// The controller goes while its speed-up worker waits for the plug-in's window (none here: it
// would wait a minute): the teardown ends it within its bound and nothing of it runs later.
TEST_F(Controller, DestroyedWhileTheSpeedupWaitsNothingOfItRunsLater) {
    Make();
    controller->StartSpeedupProc();
    ASSERT_TRUE(Until([&] { return Has("SpeedupProc Begin"); }));
    Drain(300);
    const size_t renders = view.renders.size();
    const ULONGLONG start = GetTickCount64();
    Destroy();
    const ULONGLONG took = GetTickCount64() - start;
    printf("teardown with the speed-up worker waiting: %llu ms\n", took);
    EXPECT_LT(took, 2000u);
    Drain(1500);
    EXPECT_FALSE(Has("SpeedupProc End")) << Dump();
    EXPECT_FALSE(Has("did not stop within")) << Dump();
    EXPECT_EQ(view.renders.size(), renders);
}

// A body that still hands over its result after it was told to stop (as a slow one may, in
// the moment the teardown runs): the result is queued, and draining the queue after the
// controller went runs nothing of it.
TEST_F(Controller, AResultQueuedDuringTheTeardownIsDroppedWhenTheQueueDrains) {
    auto queued = std::make_shared<std::atomic<int>>(0);
    setup.bodies.monitorExit = [queued](HANDLE) {
        return Worker<>::Body([queued](Worker<>::Context& context) {
            context.Stop().WaitFor(10000);
            if (context.Deliver({})) ++*queued;
        });
    };
    Make();
    controller->RequestExit();
    Drain(200);
    EXPECT_EQ(view.quits, 0);
    const ULONGLONG start = GetTickCount64();
    Destroy();
    EXPECT_LT(GetTickCount64() - start, 2000u);
    ASSERT_EQ(queued->load(), 1) << "the late result is in the queue";
    EXPECT_EQ(queue.Pump(0), 1);
    EXPECT_EQ(view.quits, 0);
    EXPECT_EQ(record->CountAgent("Stop"), 0);
    EXPECT_FALSE(Has("[CLoginWnd] Exit End"));
}

TEST_F(Controller, TheTeardownDetachesAndFreesThePageBeforeTheAgent) {
    Make();
    Destroy();
    EXPECT_EQ(record->teardown, (std::vector<std::string>{"page detached", "page freed", "agent freed"}));
}
