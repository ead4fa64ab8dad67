// The client's main window: the view of its controller and the end point of the messages the
// plug-in, the launcher, the tray and the workers send it. It shows what the controller
// decided (Render) and turns messages and clicks into the controller's calls; the agent, the
// page bridge, the workers and the exit flow belong to the controller.
#pragma once

#include <memory>
#include <string>

#include "client/app/ClientController.h"
#include "client/app/ILoginLogic.h"
#include "client/app/ILoginView.h"
#include "client/app/TrayIcon.h"
#include "client/app/UIWindowBase.h"
#include "client/bridge/NetworkSource.h"

class CTrayMenuWnd;

inline constexpr UINT TrayIconId = 107;

class CLoginWnd final : public UIWindowBase, public ILoginView {
public:
    // `network`: where StartShop, the bridge and the agent read the machine's network record.
    explicit CLoginWnd(ILoginLogic* logic, NetworkSource network = SharedNetworkSource());
    ~CLoginWnd() override;

    const wchar_t* GetWindowClassName() const override;
    std::wstring SkinFile() const override { return L"LoginWnd.xml"; }
    void Notify(const QnUi::Event& event) override;

    ClientController& Controller() const { return *controller_; }

    // ILoginView
    void Render(const LoginViewState& state) override;
    void ShowPageMessageBox(const std::wstring& text) override;
    void BringToFront() override;
    void ShowTrayMenu() override;
    void Quit() override;
    HWND Handle() const override { return hwnd_; }

    // For tests: what the window shows besides its layout.
    bool IsTrayIconShown() const { return tray_.IsShown(); }
    HWND GetTrayMenuWindow() const;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Initialise();
    void OnClick(const std::wstring& name);
    void ApplyAdvertLayout();
    void OpenChat();

    TrayIcon tray_;
    std::unique_ptr<CTrayMenuWnd> trayMenu_;
    QnUi::BrowserControl* browser_ = nullptr;
    QnUi::Control* adContainer_ = nullptr;
    bool advertApplied_ = false;
    bool initialised_ = false;
    // Taken apart in steps by the destructor, around the tray, the menu and the page's control.
    std::unique_ptr<ClientController> controller_;
};
