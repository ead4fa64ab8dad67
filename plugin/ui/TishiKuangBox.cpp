/*
 * Shows the reminder as soon as it is opened. Open places the box and sends WM_INITDIALOG, whose
 * handler starts both the hide timer and the growing animation, so opening it again restarts both.
 */
#include "plugin/ui/TishiKuangBox.h"

#include "plugin/ui/PluginResources.h"

TishiKuangBox::TishiKuangBox() : PluginBox(L"QuellanTishiKuangBox", TishiKuangLayout) {}

TishiKuangBox::~TishiKuangBox() = default;

bool TishiKuangBox::Open(const std::shared_ptr<QnUi::Resources>& resources, HWND owner) {
    const bool existed = Exists();
    if (!CreateBox(resources, owner, WS_EX_TOPMOST | WS_EX_TOOLWINDOW)) return false;
    // A window that was kept already has this receiver from its first opening.
    if (!existed) AddNotifier(this);
    // The position must be set before Initialise, which starts the show; at a full-screen width of
    // 1920 and a box width of 439, x is 1281.
    MoveTopmost(GetSystemMetrics(SM_CXFULLSCREEN) - BoxSize().cx - 200, 10);
    Initialise();
    return true;
}

LRESULT TishiKuangBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        initialised_ = true;
        ::SetTimer(hwnd_, ReminderHideTimer, ReminderShowMs, nullptr);  // a second opening restarts it
        AnimateShow(QnUi::Animation::GrowFromCentre, 300);
        return 0;
    case WM_TIMER:
        if (wParam != ReminderHideTimer) break;
        EndShowTimer(ReminderHideTimer);
        return 0;
    case WM_CLOSE:
        ShowWindow(false);
        return 0;
    }
    return PluginBox::HandleMessage(message, wParam, lParam);
}

void TishiKuangBox::Notify(const QnUi::Event& event) {
    FadeOutOnMouseLeave(event);
}
