/*
 * Passes a text to another window as WM_COPYDATA and reports whether the send completed in time.
 */
#include "plugin/core/udp/ClientCopyData.h"

bool SendStatusTextToClient(HWND clientWindow, HWND mainWindow, const std::wstring& text) {
    if (!clientWindow) return false;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    // Counted in bytes with the terminator: two characters give (2 + 1) * 2 = 6.
    data.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text.c_str());
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(clientWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(mainWindow), reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG | SMTO_BLOCK, ClientSendTimeoutMs, &result) != 0;
}
