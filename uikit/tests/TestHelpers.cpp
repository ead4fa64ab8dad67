/*
 * Opens windows from zipped layouts, records the events they send and pumps the calling thread's
 * messages so that queued input takes effect. Open creates the popup and builds its layout; Notify
 * then appends each event to a list that Count searches. PostClick only queues its messages, so a
 * test must pump before it looks at the outcome.
 */
#include "TestHelpers.h"


namespace {

std::wstring UnixToWine(const std::wstring& path) {
    std::wstring out = L"Z:" + path;
    for (auto& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

}  // namespace

std::shared_ptr<QnUi::Resources> TestZip() {
    static std::shared_ptr<QnUi::Resources> zip =
        QnUi::Resources::FromZipResource(GetModuleHandleW(nullptr), L"ZIPRES", MAKEINTRESOURCEW(200));
    return zip;
}

std::wstring PicturesFolder() { return UnixToWine(QNUI_TEST_PICTURES); }
std::wstring LayoutsFolder() { return UnixToWine(QNUI_TEST_LAYOUTS); }

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned subtraction stays right even when GetTickCount wraps to zero. The last
        // done() call still accepts a condition that became true just at the deadline.
        if (GetTickCount() - start >= timeoutMs) return done();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) break;
        // Wakes on input or after 10 ms, so a condition that no message signals is still polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

POINT CentreOf(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TestWindow::TestWindow() { AddNotifier(this); }
TestWindow::~TestWindow() = default;

void TestWindow::Notify(const QnUi::Event& e) {
    // Events without a sender are stored with an empty name.
    events.push_back({e.kind, e.sender ? e.sender->GetName() : L"", e.wParam, e.lParam});
    if (onEvent) onEvent(e);
}

bool TestWindow::Open(const std::wstring& layout, int x, int y, bool show, DWORD exStyle, HWND owner,
                      std::shared_ptr<QnUi::Resources> resources) {
    if (!Create(owner, L"QnUi test", WS_POPUP | WS_CLIPCHILDREN, exStyle, x, y, 10, 10)) return false;
    if (!BuildLayout(resources ? resources : TestZip(), layout, &error)) return false;
    if (show) {
        ShowWindow(true, true);
        UpdateWindow(hwnd_);
    }
    return true;
}

int TestWindow::Count(QnUi::EventKind kind, const std::wstring& sender) const {
    int n = 0;
    for (const auto& e : events)
        if (e.kind == kind && (sender.empty() || e.sender == sender)) ++n;
    return n;
}

void PostClick(HWND hwnd, POINT p) {
    LPARAM at = MAKELPARAM(p.x, p.y);
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}
