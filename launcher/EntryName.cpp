/*
 * Decides whether an archive entry's name may become a path under a folder. IsSafeEntryName judges
 * the text alone, piece by piece, while IsInsideFolder lets the system resolve both paths and
 * compares the results. ExtractEntry creates nothing unless both agree.
 */
#include "launcher/EntryName.h"

#include <windows.h>

#include <vector>

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The system reserves these names in every folder, whatever extension follows.
bool IsDeviceName(std::wstring_view piece) {
    // Cuts at the first dot and then drops trailing spaces, so "nul .tar.gz" is compared as "nul".
    // Without a dot, find gives npos and the whole piece is kept.
    std::wstring_view base = piece.substr(0, piece.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    static const wchar_t* const devices[] = {L"CON",  L"PRN",  L"AUX",  L"NUL",  L"CONIN$", L"CONOUT$",
                                             L"COM1", L"COM2", L"COM3", L"COM4", L"COM5",   L"COM6",
                                             L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2",   L"LPT3",
                                             L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8",   L"LPT9"};
    // Ordinal, as the system recognises device names: a linguistic comparison skips soft
    // hyphens and would refuse plain names.
    for (const wchar_t* device : devices) {
        if (CompareStringOrdinal(base.data(), static_cast<int>(base.size()), device, -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
}

std::wstring FullPath(const std::wstring& path) {
    // The first call returns the size including the terminator, the second the length without it,
    // so a length not below the buffer size means the path did not fit. An empty result stands for
    // failure.
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return L"";
    std::vector<wchar_t> buffer(size + 1);
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size()) return L"";
    return std::wstring(buffer.data(), length);
}

}  // namespace

bool IsSafeEntryName(std::wstring_view name) {
    if (!name.empty() && IsSeparator(name.front())) return false;  // rooted, UNC, \\?\ .
    if (name.find(L':') != std::wstring_view::npos) return false;  // drive letter or stream
    size_t start = 0;
    // After a trailing separator start equals the size; substr allows that and the empty piece is
    // let through, so "a/" passes.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::wstring_view piece = name.substr(start, end - start);
        if (piece == L"..") return false;
        if (!piece.empty() && IsDeviceName(piece)) return false;
        start = end + 1;
    }
    return true;
}

bool IsInsideFolder(const std::wstring& folder, const std::wstring& path) {
    const std::wstring base = FullPath(folder);
    const std::wstring full = FullPath(path);
    // Only the first base.size() characters are compared. With the base "C:\app\", "C:\app\x" is
    // inside, while "C:\apple\x" differs at the seventh character.
    if (base.empty() || full.size() < base.size()) return false;
    return CompareStringOrdinal(full.c_str(), static_cast<int>(base.size()), base.c_str(),
                                static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}
