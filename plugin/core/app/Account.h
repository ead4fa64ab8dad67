// The account as the main window uses it: its window, heartbeat and remaining time. The
// program's is LoginDlg (plugin/web/account); tests may give the main window another.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <memory>

#include <QnUi/QnUi.h>

#include "plugin/web/account/IAccountHost.h"

class IAccount {
public:
    virtual ~IAccount() = default;
    virtual bool WindowExists() = 0;
    // Hidden, top-most, owned by `owner`, initialised.
    virtual bool CreateAccountWindow(HWND owner) = 0;
    virtual void StartHeartbeat() = 0;
    virtual void ResetHeartbeatTimer() = 0;
    virtual bool AccountHasTime() = 0;
    virtual uint32_t RemainingSeconds() = 0;  // low 32 bits
    // SetMode(mode), then the window is shown.
    virtual void ShowPage(int mode) = 0;
    virtual void Logout() = 0;
};

std::unique_ptr<IAccount> MakeLoginDlgAccount(IAccountHost& host, std::shared_ptr<QnUi::Resources> resources);
