// The tray icon's menu: "打开" shows the login window, "退出" starts its exit flow. It
// closes itself when it loses the focus or an item was chosen.
#pragma once

#include "client/app/UIWindowBase.h"
#include "common/Contract.h"

inline constexpr wchar_t TrayMenuTitle[] = L"加速器扫码登陆托盘菜单";

class CTrayMenuWnd : public UIWindowBase, public QnUi::IMessagePreFilter {
public:
    explicit CTrayMenuWnd(HWND owner) : owner_(owner) {}
    ~CTrayMenuWnd() override;

    const wchar_t* GetWindowClassName() const override { return ClientTrayMenuClassW; }
    std::wstring SkinFile() const override { return L"TrayMenuWnd.xml"; }
    bool TopMost() const override { return false; }
    void OnInitWindow() override;
    void Notify(const QnUi::Event& event) override;
    bool PreTranslateMessage(const MSG& msg) override;

    // Bottom-left corner at the cursor, or bottom-right when it would pass the primary
    // screen's right edge; then top-most, shown and in the foreground.
    void PlaceAtCursor(POINT cursor);

    // The layout's "Menu" and "MenuElement" elements (the kit's menu list and item).
    static void RegisterMenuElements();

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCreateWindow() override;

private:
    HWND owner_;
    QnUi::Menu* menuRoot_ = nullptr;
    QnUi::Control* menuOpen_ = nullptr;
    QnUi::Control* menuQuit_ = nullptr;
};
