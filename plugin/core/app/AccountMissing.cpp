// Built only while the account library has no implementation yet: the program then has an
// account without time, so it never starts the dialer on its own, and says so in its log.
#include "plugin/core/app/Account.h"

#include "plugin/ui/DebugLog.h"

namespace {

class MissingAccount : public IAccount {
public:
    bool WindowExists() override { return false; }
    bool CreateAccountWindow(HWND) override {
        WriteDebugLog(L"账户窗口未编入本程序");
        return false;
    }
    void StartHeartbeat() override {}
    void ResetHeartbeatTimer() override {}
    bool AccountHasTime() override { return false; }
    uint32_t RemainingSeconds() override { return 0; }
    void ShowPage(int) override {}
    void Logout() override {}
};

}  // namespace

std::unique_ptr<IAccount> MakeLoginDlgAccount(IAccountHost&, std::shared_ptr<QnUi::Resources>) {
    return std::make_unique<MissingAccount>();
}
