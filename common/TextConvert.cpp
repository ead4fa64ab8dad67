/*
 * Converts text between UTF-16 and a given code page through two helpers, which ask the system for
 * the needed length and then convert into a buffer of exactly that size. The public functions
 * choose the code page, and conversions between two narrow forms pass through UTF-16.
 */
#include "common/TextConvert.h"

#include <windows.h>

namespace {

std::wstring ToWide(UINT codePage, std::string_view text, DWORD flags = 0) {
    // The system call reports a zero length as an error, so an empty text is answered here.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // An explicit length keeps embedded terminators and adds none to the result.
    const int needed = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(static_cast<size_t>(needed), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), size, out.data(), needed) != needed) return {};
    return out;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), needed, nullptr, nullptr) != needed) return {};
    return out;
}

}  // namespace

std::wstring AnsiToWide(std::string_view ansi) { return ToWide(NarrowCodePage, ansi); }
std::string WideToAnsi(std::wstring_view wide) { return FromWide(NarrowCodePage, wide); }
std::string Utf8ToAnsi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }
std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }
std::string AnsiToUtf8(std::string_view ansi) { return WideToUtf8(AnsiToWide(ansi)); }

std::wstring ArchiveEntryNameToWide(std::string_view raw, unsigned long generalPurposeFlags) {
    const UINT codePage = (generalPurposeFlags & ZipUtf8NameFlag) ? CP_UTF8 : NarrowCodePage;
    // This flag makes the measuring call return 0 for a malformed name, which ToWide turns into
    // "".
    return ToWide(codePage, raw, MB_ERR_INVALID_CHARS);
}
