// An account with time left and no window of its own: it records what the plug-in asks of it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "plugin/core/app/Account.h"

class StandInAccount : public IAccount {
public:
    std::atomic<bool> hasTime{true};
    std::atomic<int> heartbeats{0};
    std::atomic<int> heartbeatResets{0};
    bool created = false;
    bool WindowExists() override { return created; }
    bool CreateAccountWindow(HWND) override { return created = true; }
    void StartHeartbeat() override { ++heartbeats; }
    void ResetHeartbeatTimer() override { ++heartbeatResets; }
    bool AccountHasTime() override { return hasTime; }
    uint32_t RemainingSeconds() override { return 3600; }
    std::vector<int> pagesShown;
    int logouts = 0;
    void ShowPage(int mode) override { pagesShown.push_back(mode); }
    void Logout() override { ++logouts; }
};
