// The process's start-up object: single instance, COM, desktop shortcut, the start argument,
// the login window and its message loop, and the teardown after it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "client/app/ILoginLogic.h"
#include "common/UniqueHandle.h"
#include "common/Worker.h"

class CLoginWnd;

class LoginLogic final : public ILoginLogic {
public:
    LoginLogic(HINSTANCE instance, std::wstring startArgument);
    ~LoginLogic() override;
    LoginLogic(const LoginLogic&) = delete;
    LoginLogic& operator=(const LoginLogic&) = delete;

    // Start-up to teardown; returns the process's exit code (always 0).
    int Run();

    void StartDnsWorker() override;
    void SaveNetworkInfo() override;
    // Signalled once the start-up probe has ended (the workers that probe again wait for it).
    HANDLE GetNetworkThread() override { return networkProbed_.Get(); }
    std::wstring GetStartArgument() override { return startArgument_; }

private:
    void RunWindow();
    void StartNetworkProbe();
    HINSTANCE instance_;
    std::wstring startArgument_;
    UniqueHandle instanceEvent_;
    UniqueHandle networkProbed_;
    // Declared before the window: they go after it, and touch nothing of it.
    Worker<> networkProbe_{L"GetNetworkProc"};
    Worker<> dnsWorker_{L"ModifyDNS"};
    std::unique_ptr<CLoginWnd> loginWnd_;
    bool dnsStarted_ = false;
};
