// The message box the page can open: title, text, OK and optionally Cancel. Closing it
// gives 1 for OK and 2 for Cancel or the close button.
#pragma once

#include "client/app/UIWindowBase.h"

inline constexpr wchar_t MessageBoxClassName[] = L"QN_MessageBoxWnd";
inline constexpr UINT MessageBoxOk = 1;
inline constexpr UINT MessageBoxCancel = 2;

class CMessageBoxWnd : public UIWindowBase {
public:
    CMessageBoxWnd(std::wstring message, std::wstring title, HWND owner, bool cancelButton)
        : message_(std::move(message)), title_(std::move(title)), owner_(owner), cancelButton_(cancelButton) {}

    const wchar_t* GetWindowClassName() const override { return MessageBoxClassName; }
    std::wstring SkinFile() const override { return L"MessageBoxWnd.xml"; }
    void Notify(const QnUi::Event& event) override;

private:
    void Initialise();
    std::wstring message_;
    std::wstring title_;
    HWND owner_;
    bool cancelButton_;
};

// The page's box: title "提示", the text, OK only, owned by `owner`, centred, in the
// foreground and modal. Returns the box's result when it closes.
UINT RunPageMessageBox(HWND owner, const std::wstring& text);
