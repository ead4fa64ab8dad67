/*
 * Implements the life cycle the small boxes share: creation with a layout, access to controls by
 * name, placement and the two animated ways out. CreateBox must succeed before the methods that
 * use the window handle are called.
 */
#include "plugin/ui/PluginBox.h"

#include "common/DebugLog.h"
#include "plugin/ui/PluginResources.h"

bool PluginBox::CreateBox(const std::shared_ptr<QnUi::Resources>& resources, HWND owner, DWORD exStyle) {
    if (Exists()) return true;
    if (!Create(owner, L"", WS_POPUP | WS_CLIPCHILDREN, exStyle, 0, 0, 0, 0)) return false;
    std::wstring error;
    if (!BuildLayout(resources, layout_, &error)) {
        DebugLog(L"[PluginBox] %s: %s\n", layout_, error.c_str());
        return true;  // the window exists without a layout; its lookups log "not found"
    }
    return true;
}

bool PluginBox::SetControlText(const wchar_t* name, const std::wstring& text) {
    QnUi::Control* control = FindControl(name);
    if (!control) return false;
    control->SetText(text);
    return true;
}

SIZE PluginBox::BoxSize() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void PluginBox::MoveTopmost(int x, int y) {
    SetWindowPos(hwnd_, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void PluginBox::EndShowTimer(UINT_PTR id) {
    ::KillTimer(hwnd_, id);
    // The timer would keep firing if it were not killed first. A box that has already faded out is
    // not animated again.
    if (IsWindowVisible(hwnd_)) AnimateHide(QnUi::Animation::ShrinkToCentre, 300);
}

void PluginBox::FadeOutOnMouseLeave(const QnUi::Event& event) {
    // A pointer that leaves while the box is still growing or shrinking is ignored, so two
    // animations do not overlap.
    if (event.kind == QnUi::EventKind::WindowMouseLeave && IsWindowVisible(hwnd_) && !IsAnimating())
        AnimateHide(QnUi::Animation::FadeOut, 2000);
}

std::wstring PluginBox::ControlText(const wchar_t* name) const {
    QnUi::Control* control = FindControl(name);
    return control ? control->GetText() : std::wstring();
}
