#include "client/NetworkHelper.h"  // winsock2 before windows.h

#include "client/app/LoginLogic.h"

#include "client/Shortcut.h"
#include "client/VerIni.h"
#include "client/app/CLoginWnd.h"
#include "client/app/LoginWorkers.h"
#include "client/app/SingleInstance.h"
#include "common/Contract.h"
#include "common/DebugLog.h"
#include "common/ScopedInit.h"

LoginLogic::LoginLogic(HINSTANCE instance, std::wstring startArgument)
    : instance_(instance), startArgument_(std::move(startArgument)) {}

LoginLogic::~LoginLogic() = default;

int LoginLogic::Run() {
    bool otherRunning = false;
    instanceEvent_ = CreateInstanceEvent(otherRunning);
    if (otherRunning) {
        DebugLog(L"[LoginLogic]: One Instance Run Already");
        HandOverToRunningWindow();
        return 0;
    }

    const ScopedCom com(COINIT_APARTMENTTHREADED);
    if (!com.Ok()) {
        DebugLog(L"[LoginLogic]: CoInitializeEx failed 0x%08lx \n", static_cast<unsigned long>(com.Result()));
        instanceEvent_.Reset();
        return 0;
    }
    const ScopedOle ole;
    if (!ole.Ok()) {
        DebugLog(L"[LoginLogic]: OleInitialize failed 0x%08lx \n", static_cast<unsigned long>(ole.Result()));
        instanceEvent_.Reset();
        return 0;
    }

    CreateShortcut();
    ApplyShortcutStartArgument(startArgument_);
    RunWindow();

    // Teardown: the window first (it waits for its own workers), then the instance event;
    // OLE and COM end after them, in the reverse order of their start.
    loginWnd_.reset();
    instanceEvent_.Reset();
    return 0;
}

void LoginLogic::RunWindow() {
    loginWnd_ = std::make_unique<CLoginWnd>(this);
    StartNetworkProbe();
    if (!loginWnd_->Create(nullptr, ClientWindowTitleW, 0x96C80000, 0)) return;
    loginWnd_->CenterWindow();
    loginWnd_->ShowWindow();
    QnUi::Window::MessageLoop();
}

void LoginLogic::StartDnsWorker() {
    if (dnsStarted_) return;
    dnsWorker_.Start(nullptr, nullptr, [](Worker<>::Context&) { QUELLAN_UTIL::NetworkHelper::ModifyDNS(); });
    dnsStarted_ = true;
}

void LoginLogic::SaveNetworkInfo() {
    QUELLAN_UTIL::NetworkInfo info;
    QUELLAN_UTIL::NetworkHelper::Shared().GetNetworkInfo(info);
    ::SaveNetworkInfo(ClientIniPath(), info);
}

// The start-up network probe: up to three tries a second apart; the event tells the page
// refresh workers that it has ended, however it ended.
void LoginLogic::StartNetworkProbe() {
    networkProbed_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto probed = std::make_shared<UniqueHandle>(DuplicateForWorker(networkProbed_.Get()));
    bool started = networkProbe_.Start(nullptr, nullptr, [probed](Worker<>::Context& context) {
        DebugLog("[CLoginWnd] GetNetworkProc Getnetwork Begin \n");
        QUELLAN_UTIL::NetworkInfo info;
        bool ready = QUELLAN_UTIL::NetworkHelper::Shared().GetNetworkInfo(info);
        for (int retries = 0; !ready && retries < 2 && !context.Stop().WaitFor(1000); ++retries)
            ready = QUELLAN_UTIL::NetworkHelper::Shared().GetNetworkInfo(info);
        DebugLog("[CLoginWnd] GetNetworkProc Getnetwork END \n");
        SetEvent(probed->Get());
    });
    if (!started) SetEvent(networkProbed_.Get());  // nothing to wait for
}
