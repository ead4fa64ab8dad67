/*
 * Lets the system allocate the message for an error code, copies it and frees the buffer.
 */
#include "plugin/core/dialer/ErrorBox.h"

std::wstring ErrorBoxText(const std::wstring& what, DWORD error) {
    wchar_t* systemText = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&systemText), 0, nullptr);
    // A code the system has no text for leaves nothing after the colon.
    std::wstring message = systemText ? systemText : L"";
    if (systemText) LocalFree(systemText);
    return what + L" failed with error " + std::to_wstring(error) + L": " + message;
}
