/*
 * Shows a modal message box and gives back how it was closed. RunPageMessageBox creates the box
 * and waits in ShowModal; the init event leads to Initialise, which places the box over its owner
 * and fills in the texts, and a click on a button ends the wait through Close.
 */
#include "client/app/CMessageBoxWnd.h"

#include <algorithm>

namespace {

// Width of `text` in the layout's default font.
int TextWidth(QnUi::Window& window, const std::wstring& text) {
    HDC dc = GetDC(window.GetHWND());
    // Keeps the font the DC came with, so that it can be put back before the DC is released. The
    // stock font is measured with only if the layout has none.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    if (HFONT font = window.GetFont(L"")) SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window.GetHWND(), dc);
    return size.cx;
}

}  // namespace

void CMessageBoxWnd::Initialise() {
    if (IsWindow(owner_)) {
        RECT ownerRect{};
        GetWindowRect(owner_, &ownerRect);
        POINT origin = {0, 0};
        ClientToScreen(owner_, &origin);
        POINT centre = {origin.x + (ownerRect.right - ownerRect.left) / 2, origin.y + (ownerRect.bottom - ownerRect.top) / 2};
        if (centre.x != 0 && centre.y != 0) {
            RECT me{};
            GetWindowRect(hwnd_, &me);
            // Never negative: with the owner's centre at x 100 and a box 300 wide, 100 - 150 = -50
            // becomes 0.
            int x = std::max(0L, centre.x - (me.right - me.left) / 2);
            int y = std::max(0L, centre.y - (me.bottom - me.top) / 2);
            SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (QnUi::Control* text = FindControl(L"txtMsg")) {
        // Text of up to 185 pixels, 185 included, gets this padding; wider text keeps the layout's
        // own.
        if (TextWidth(*this, message_) <= 185) text->SetAttribute(L"padding", L"10,10,0,11");
        text->SetText(message_);
    }
    if (!title_.empty())
        if (QnUi::Control* title = FindControl(L"lblTitle")) title->SetText(title_);
    if (!cancelButton_) {
        if (QnUi::Control* cancel = FindControl(L"btnCancel")) cancel->SetVisible(false);
        if (QnUi::Control* ok = FindControl(L"btnOk")) ok->SetAttribute(L"padding", L"0,0,0,0");
    }
}

void CMessageBoxWnd::Notify(const QnUi::Event& event) {
    if (event.kind == QnUi::EventKind::WindowInit) {
        Initialise();
        return;
    }
    if (event.kind != QnUi::EventKind::Click || !event.sender) return;
    const std::wstring& name = event.sender->GetName();
    if (name == L"btnOk") Close(MessageBoxOk);
    else if (name == L"btnCancel" || name == L"btnCloseWarnDlg") Close(MessageBoxCancel);
}

UINT RunPageMessageBox(HWND owner, const std::wstring& text) {
    CMessageBoxWnd box(text, L"提示", owner, false);
    // A box that cannot be created gives 0, which is neither MessageBoxOk nor MessageBoxCancel.
    if (!box.Create(owner, L"提示", 0x96C80000, 0)) return 0;
    box.CenterWindow();
    SetForegroundWindow(box.GetHWND());
    return box.ShowModal();
}
