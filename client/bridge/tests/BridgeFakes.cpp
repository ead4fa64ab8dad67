/*
 * Stands in for the windows around the bridge. MessageSink owns a message-only window whose
 * procedure appends message numbers to the sink's own list, and they get there only while the test
 * thread pumps. PostingIpc logs each plug-in message with its time before posting it.
 */
#include "BridgeFakes.h"

#include "common/TextConvert.h"
#include "tests/support/TestPaths.h"

namespace {

const wchar_t SinkClass[] = L"MarloBridgeTestSink";

LRESULT CALLBACK SinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Application messages are swallowed and listed, for example 3036; system messages below 1000,
    // such as WM_TIMER, go to the default procedure.
    if (message >= WM_APP || (message >= 1000 && message < 0x8000)) {
        auto* list = reinterpret_cast<std::vector<UINT>*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (list) list->push_back(message);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

MessageSink::MessageSink() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SinkProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = SinkClass;
    // A second sink in the process finds the class already registered; the failure is ignored
    // because the window can still be created from it.
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, SinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // The window keeps the address of received_, so a sink must stay where it was constructed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received_));
}

MessageSink::~MessageSink() {
    if (hwnd_) DestroyWindow(hwnd_);
}

const std::vector<UINT>& MessageSink::Pump(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    // The body runs before the time is checked, so Pump(0) still drains what is queued.
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount64() >= end) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount64() < end);
    return received_;
}

int MessageSink::CountOf(UINT message) const {
    int n = 0;
    for (UINT m : received_) n += m == message;
    return n;
}

bool MessageSink::WaitFor(UINT message, int count, DWORD timeoutMs) {
    // Earlier arrivals count too, so a test that wants new messages calls Clear first.
    ULONGLONG end = GetTickCount64() + timeoutMs;
    while (CountOf(message) < count && GetTickCount64() < end) Pump(20);
    return CountOf(message) >= count;
}

void PostingIpc::SendToPlugin(UINT message, WPARAM value) {
    if (!plugin) plugin = FindWindowW(nullptr, L"Quellan加速器");
    calls.push_back("SendToPlugin " + std::to_string(message) + " " + std::to_string(value) + (plugin ? "" : " none"));
    ticks.push_back(NowMs());
    if (plugin) PostMessageW(plugin, message, value, 0);
}

double NowMs() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::wstring OperatorPageFolder() { return BRIDGE_TEST_PAGE_DIR; }

std::wstring OperatorPageScript() {
    std::string bytes = ReadFileBytes(OperatorPageFolder() + L"\\page.js");
    return Utf8ToWide(bytes);
}
