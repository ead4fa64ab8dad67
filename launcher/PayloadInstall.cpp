#include "launcher/PayloadInstall.h"

#include <algorithm>
#include <vector>

#include "common/DebugLog.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "launcher/ArchiveExtract.h"
#include "launcher/LauncherConstants.h"

namespace {

constexpr DWORD CopyBlockSize = 1024;

// Write errors are not checked here: a damaged copy fails to open or to extract, and that
// failure is reported.
void WriteTemporaryArchive(HANDLE file, const std::vector<char>& payload) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    for (size_t offset = 0; offset < payload.size(); offset += CopyBlockSize) {
        const DWORD length = static_cast<DWORD>(std::min<size_t>(CopyBlockSize, payload.size() - offset));
        DWORD written = 0;
        WriteFile(file, payload.data() + offset, length, &written, nullptr);
    }
    // A leftover file of the same name may be longer; its tail would carry an old
    // central directory.
    SetEndOfFile(file);
}

}  // namespace

std::wstring TemporaryArchivePath(const std::wstring& launcherFolder) {
    const int ticks = static_cast<int>(GetTickCount());
    return launcherFolder + L"jsq_temp_" + std::to_wstring(ticks) + L".zip";
}

void InstallPayload(HMODULE module, const std::wstring& launcherFolder, const std::wstring& installFolder) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(Launcher::PayloadResourceId), Launcher::PayloadResourceType);
    if (!resource) {
        DebugLog("[Logic] FindResource Err : %d \n", static_cast<int>(GetLastError()));
        return;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        DebugLog("[Logic] LoadResource Err : %d \n", static_cast<int>(GetLastError()));
        return;
    }
    const DWORD size = SizeofResource(module, resource);
    if (size == 0) {
        DebugLog("[Logic] SizeofResource Empty \n");
        return;
    }
    const std::vector<char> payload(static_cast<const char*>(data), static_cast<const char*>(data) + size);

    const std::wstring archive = TemporaryArchivePath(launcherFolder);
    {
        UniqueFile file(CreateFileW(archive.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            DebugLog("[Logic] Can't open %s \n", WideToAnsi(archive).c_str());
            return;
        }
        WriteTemporaryArchive(file.Get(), payload);
    }
    if (!ExtractArchive(archive, installFolder)) {
        const DWORD error = GetLastError();
        DebugLog("[Logic] Zip File %s ERR : %d \n", WideToAnsi(archive).c_str(), static_cast<int>(error));
    }
    DeleteFileW(archive.c_str());
}
