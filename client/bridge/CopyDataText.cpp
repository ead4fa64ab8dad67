/*
 * Copies the block into an aligned string and cuts it at the first NUL.
 */
#include "client/bridge/CopyDataText.h"

#include <cstring>

std::wstring CopyDataText(const COPYDATASTRUCT* data) {
    if (!data || !data->lpData || data->cbData < sizeof(wchar_t)) return L"";
    // Rounds down: 7 bytes give 3 characters.
    size_t chars = data->cbData / sizeof(wchar_t);
    std::wstring text(chars, L'\0');
    memcpy(text.data(), data->lpData, chars * sizeof(wchar_t));  // lpData need not be aligned
    size_t end = text.find(L'\0');
    if (end != std::wstring::npos) text.resize(end);
    return text;
}
