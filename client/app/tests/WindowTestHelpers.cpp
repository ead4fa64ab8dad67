/*
 * Lets window tests run a message loop by hand on the test's own thread. PostClick only queues
 * mouse messages, and messages posted to a RecordingWindow are likewise recorded only once a pump
 * dispatches them, so a test posts first, pumps next and checks last. Nothing here clears
 * QuitSeen.
 */
#include "client/app/tests/WindowTestHelpers.h"

bool QuitSeen = false;

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps: start 0xFFFFFFF0 and now
        // 0x10 give 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                QuitSeen = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Wakes after 10 ms even without input, since `done` may depend on something that posts no
        // message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}

void PostClick(QnUi::Control* control) {
    const RECT& r = control->GetPos();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    HWND hwnd = control->GetWindow()->GetHWND();
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

RecordingWindow::RecordingWindow(UINT first, UINT last, const wchar_t* title) : first_(first), last_(last) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ClientTestRecordingWindow";
    // Fails for a second window because the class stays registered; creation by name still works.
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, title, WS_POPUP, 100, 100, 200, 150, nullptr, nullptr,
                            wc.hInstance, this);
}

RecordingWindow::~RecordingWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

LRESULT CALLBACK RecordingWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The range must leave out WM_NCCREATE: answering it with 0 cancels the window's creation.
    if (self && message >= self->first_ && message <= self->last_) {
        self->messages_.push_back(message);
        self->values_.push_back(wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
