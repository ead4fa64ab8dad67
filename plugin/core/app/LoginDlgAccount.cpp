/*
 * Adapts the account dialog to the IAccount interface, so that the caller holds an interface
 * pointer and does not see the dialog's type. Calls are forwarded to the one dialog held by value,
 * which lives exactly as long as the adapter.
 */
#include "plugin/core/app/Account.h"

#include "plugin/web/account/LoginDlg.h"

namespace {

class LoginDlgAccount : public IAccount {
public:
    LoginDlgAccount(IAccountHost& host, std::shared_ptr<QnUi::Resources> resources) : dlg_(host, std::move(resources)) {}

    bool WindowExists() override { return dlg_.GetHWND() != nullptr; }
    bool CreateAccountWindow(HWND owner) override { return dlg_.CreateAccountWindow(owner); }
    void StartHeartbeat() override { dlg_.StartHeartbeat(); }
    void ResetHeartbeatTimer() override { dlg_.ResetHeartbeatTimer(); }
    bool AccountHasTime() override { return dlg_.AccountHasTime(); }
    uint32_t RemainingSeconds() override { return static_cast<uint32_t>(dlg_.GetRemainingSeconds()); }
    void ShowPage(int mode) override {
        // Mode first, then show, so a hidden window comes up with its mode already set.
        dlg_.SetMode(mode);
        dlg_.ShowWindow(true);
    }
    void Logout() override { dlg_.Logout(); }

private:
    LoginDlg dlg_;
};

}  // namespace

std::unique_ptr<IAccount> MakeLoginDlgAccount(IAccountHost& host, std::shared_ptr<QnUi::Resources> resources) {
    return std::make_unique<LoginDlgAccount>(host, std::move(resources));
}
