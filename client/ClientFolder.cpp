#include "client/ClientFolder.h"

#include <windows.h>

#include "common/TextConvert.h"

namespace {

std::string ComputeClientFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    const size_t slash = folder.find_last_of('\\');
    folder.erase(slash == std::string::npos ? 0 : slash);
    folder += '\\';
    return folder;
}

}  // namespace

const std::string& GetClientFolder() {
    static const std::string folder = ComputeClientFolder();
    return folder;
}

const std::wstring& GetClientFolderW() {
    static const std::wstring folder = AnsiToWide(GetClientFolder());
    return folder;
}
