/*
 * Gives a test a real window whose procedure keeps a record of chosen messages, and the pump that
 * lets them arrive. Proc appends to messages_ while the creating thread pumps, and WaitFor and
 * Received read that record afterwards on the same thread, so there is no lock. A test that
 * neither waits nor pumps sees nothing new.
 */
#include "StandInClient.h"

#include "common/Contract.h"

namespace {
constexpr wchar_t ClassName[] = L"MarloStandInClient";

// Everything the plug-in sends to the client is recorded; the tests read the record.
bool Records(UINT message) {
    switch (message) {
    case PM_CURRENT_LINE:
    case PM_SPEED_STATUS:
    case PM_SPEED_INVALIDATE:
    case PM_CHANGE_LINE:
    case PM_CONNECT:
    case PM_SESSION_REJECTED:
    case WM_COPYDATA:
        return true;
    default:
        return false;
    }
}
}

StandInClient::StandInClient(const std::wstring& title, bool visible, HWND owner) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &StandInClient::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassName;
    // A second window in the same process finds the class already registered; this call then fails
    // harmlessly and CreateWindowExW uses the existing class.
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, ClassName, title.c_str(), WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 10, 10, 200,
                            100, owner, nullptr, GetModuleHandleW(nullptr), this);
}

StandInClient::~StandInClient() {
    if (hwnd_) {
        // Cleared first, so messages sent during DestroyWindow find no object and get default
        // handling.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

LRESULT CALLBACK StandInClient::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<StandInClient*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && Records(message)) {
        ClientMessage m{message, wParam, lParam, L"", 0, 0};
        if (message == WM_COPYDATA) {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            m.bytes = data->cbData;
            m.tag = data->dwData;
            // The sender's buffer is valid only during this call, hence the copy. A counted
            // terminator stays in: 4 bytes of "x" give a text of length 2.
            m.text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        }
        self->messages_.push_back(m);
        return message == WM_COPYDATA ? TRUE : 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<ClientMessage> StandInClient::Received(UINT message) const {
    std::vector<ClientMessage> found;
    for (const ClientMessage& m : messages_)
        if (m.message == message) found.push_back(m);
    return found;
}

bool StandInClient::WaitFor(UINT message, WPARAM wParam, DWORD timeoutMs) {
    return PumpUntil(
        [&] {
            // Looks through the whole record, so a message from before the call counts too; call
            // Clear first to wait for a fresh one.
            for (const ClientMessage& m : messages_)
                if (m.message == message && (wParam == static_cast<WPARAM>(-1) || m.wParam == wParam)) return true;
            return false;
        },
        timeoutMs);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount() - start >= timeoutMs) return done();
        // Wakes after 10 ms even without messages, because `done` may test something else, such as
        // a running process.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}
