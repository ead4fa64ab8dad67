/*
 * Runs the line-switch question as one window that is created once and then reused. ShowBox makes
 * the box visible, WM_SHOWWINDOW fills in the text, and a click comes back through Notify to
 * Answer. The line name and the main window must be set before ShowBox, because Refresh reads
 * both.
 */
#include "plugin/ui/MsgBox.h"

#include "common/Contract.h"
#include "plugin/ui/PluginResources.h"

MsgBox::MsgBox() : PluginBox(L"QuellanMsgBox", MsgBoxLayout) {}

MsgBox::~MsgBox() = default;

void MsgBox::ShowBox(const std::shared_ptr<QnUi::Resources>& resources, HWND owner) {
    if (Exists()) {
        if (IsWindowVisible(hwnd_)) Refresh();  // already up: only its text changes
        ShowWindow(true);
        return;
    }
    if (!CreateBox(resources, owner, 0)) return;
    AddNotifier(this);
    Initialise();
    ShowWindow(true);
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void MsgBox::Refresh() {
    CenterWindow(mainWindow_);
    SetControlText(L"text_tip", L"确定切换到" + lineName_ + L"？");
}

void MsgBox::Answer(WPARAM confirm) {
    // SendMessageW returns only after the main window has handled the answer, so the box is still
    // up during that handling.
    SendMessageW(mainWindow_, PM_LINE_CONFIRM, confirm, 0);
    ShowWindow(false);
}

void MsgBox::Notify(const QnUi::Event& event) {
    if (event.kind != QnUi::EventKind::Click || !event.sender) return;
    const std::wstring& name = event.sender->GetName();
    if (name == L"btn_YES") Answer(1);
    else if (name == L"btn_NO") Answer(0);
    else if (name == L"btn_close") ShowWindow(false);
}

LRESULT MsgBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) Refresh();
        break;
    case WM_CLOSE:
        ShowWindow(false);  // closing only hides; the main window keeps its line
        return 0;
    }
    return PluginBox::HandleMessage(message, wParam, lParam);
}
