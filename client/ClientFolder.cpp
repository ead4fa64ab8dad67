#include "client/ClientFolder.h"

#include <windows.h>

#include "common/TextConvert.h"

namespace {

std::wstring ComputeClientFolder() {
    // The install folder may lie under a long path: grow the buffer until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L'\\');
    path.erase(slash == std::wstring::npos ? 0 : slash);
    path += L'\\';
    return path;
}

}  // namespace

const std::wstring& GetClientFolderW() {
    static const std::wstring folder = ComputeClientFolder();
    return folder;
}

const std::string& GetClientFolder() {
    static const std::string folder = WideToAnsi(GetClientFolderW());
    return folder;
}
