/*
 * Cuts the running program's path at its last separator, after expanding short 8.3 names.
 */
#include "plugin/log/ProgramFolder.h"

#include <windows.h>

std::wstring GetProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t longPath[MAX_PATH] = {};
    const DWORD length = GetLongPathNameW(path, longPath, MAX_PATH);
    // GetLongPathNameW gives 0 on failure and the needed size for a small buffer; both keep the
    // original path.
    std::wstring folder = (length > 0 && length < MAX_PATH) ? longPath : path;
    const size_t separator = folder.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator);
}
