// The process's start-up object: single instance, COM, desktop shortcut, the start argument,
// the login window and its message loop, and the teardown after it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "client/app/ILoginLogic.h"
#include "common/UniqueHandle.h"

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
    HANDLE GetNetworkThread() override { return networkThread_.Get(); }
    std::wstring GetStartArgument() override { return startArgument_; }

    // The start-up network probe: up to three tries a second apart.
    static DWORD WINAPI GetNetworkProc(void* unused);

private:
    void RunWindow();
    HINSTANCE instance_;
    std::wstring startArgument_;
    UniqueHandle instanceEvent_;
    UniqueHandle networkThread_;
    std::unique_ptr<CLoginWnd> loginWnd_;
    bool dnsStarted_ = false;
};
