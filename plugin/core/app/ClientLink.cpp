/*
 * Wraps a bounded synchronous send; the receiver's own reply value is dropped and success alone is
 * reported.
 */
#include "plugin/core/app/ClientLink.h"

bool SendToClientWindow(HWND clientWindow, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!clientWindow) return false;
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(clientWindow, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                               ClientMessageTimeoutMs, &result) != 0;
}
