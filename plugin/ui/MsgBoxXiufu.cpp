/*
 * Shows a fixed success message in a window that is built on the first call and reused afterwards.
 * ShowBox does the one-time set-up and the showing, while Notify and WM_CLOSE do the hiding.
 */
#include "plugin/ui/MsgBoxXiufu.h"

#include "plugin/ui/PluginResources.h"

MsgBoxXiufu::MsgBoxXiufu() : PluginBox(L"QuellanMsgBoxXiufu", MsgBoxXiufuLayout) {}

MsgBoxXiufu::~MsgBoxXiufu() = default;

void MsgBoxXiufu::ShowBox(const std::shared_ptr<QnUi::Resources>& resources, HWND owner) {
    // Taken before CreateBox, after which Exists() is true and the first use could no longer be
    // told from a later one.
    const bool first = !Exists();
    if (first) {
        if (!CreateBox(resources, owner, 0)) return;
        AddNotifier(this);
        Initialise();
    }
    SetControlText(L"showtext", L"网络修复成功!");
    CenterWindow();
    ShowWindow(true);
    // The first show puts it above every other window; later ones keep that.
    if (first) SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void MsgBoxXiufu::Notify(const QnUi::Event& event) {
    if (event.kind != QnUi::EventKind::Click || !event.sender) return;
    const std::wstring& name = event.sender->GetName();
    if (name == L"btn_YES" || name == L"btn_close") ShowWindow(false);
}

LRESULT MsgBoxXiufu::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 0;
    if (message == WM_CLOSE) {
        ShowWindow(false);
        return 0;
    }
    return PluginBox::HandleMessage(message, wParam, lParam);
}
