#include "launcher/PayloadInstall.h"

#include <algorithm>

#include "common/DebugLog.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "launcher/ArchiveExtract.h"
#include "launcher/LauncherConstants.h"

namespace {

// Large blocks: under Wine every write is a round trip into the host's kernel, and a
// 1 KB block made the copy of a 30 MB payload cost as much as inflating it.
constexpr DWORD CopyBlockSize = 1024 * 1024;
// Names tried after the first when a file or folder of that name is already there.
constexpr int TemporaryNameAttempts = 100;

// Write errors are not checked here: a damaged copy fails to extract, and that failure is
// reported.
void WriteTemporaryArchive(HANDLE file, const char* payload, size_t size) {
    for (size_t offset = 0; offset < size; offset += CopyBlockSize) {
        const DWORD length = static_cast<DWORD>(std::min<size_t>(CopyBlockSize, size - offset));
        DWORD written = 0;
        WriteFile(file, payload + offset, length, &written, nullptr);
    }
}

// The launcher runs elevated, and its folder is usually one the user (or anything the user
// runs) can write. So the archive is always a new file, never a file or link that is
// already there under that name; nobody else may write, rename or delete it while it is
// open, and the system deletes it when it is closed. `path` is the last name tried.
UniqueFile CreateTemporaryArchive(const std::wstring& launcherFolder, int firstNumber, std::wstring& path) {
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        // The number wraps as the tick count does.
        const int number = static_cast<int>(static_cast<unsigned>(firstNumber) + static_cast<unsigned>(attempt));
        path = TemporaryArchivePath(launcherFolder, number);
        UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
        if (file) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return UniqueFile();
}

}  // namespace

std::wstring TemporaryArchivePath(const std::wstring& launcherFolder, int number) {
    return launcherFolder + L"jsq_temp_" + std::to_wstring(number) + L".zip";
}

std::wstring TemporaryArchivePath(const std::wstring& launcherFolder) {
    return TemporaryArchivePath(launcherFolder, static_cast<int>(GetTickCount()));
}

void InstallPayload(HMODULE module, const std::wstring& launcherFolder, const std::wstring& installFolder) {
    InstallPayload(module, launcherFolder, installFolder, static_cast<int>(GetTickCount()));
}

void InstallPayload(HMODULE module, const std::wstring& launcherFolder, const std::wstring& installFolder,
                    int firstNumber) {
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
    // Written straight from the resource: it is read-only memory of our own image, mapped
    // for the whole run, so a private copy of it would only cost time and memory.
    const char* payload = static_cast<const char*>(data);

    std::wstring archive;
    UniqueFile file = CreateTemporaryArchive(launcherFolder, firstNumber, archive);
    if (!file) {
        DebugLog("[Logic] Can't open %s \n", WideToAnsi(archive).c_str());
        return;
    }
    WriteTemporaryArchive(file.Get(), payload, size);
    // Extracted through the same handle: the bytes read are the bytes just written.
    if (!ExtractArchive(file.Get(), installFolder)) {
        const DWORD error = GetLastError();
        DebugLog("[Logic] Zip File %s ERR : %d \n", WideToAnsi(archive).c_str(), static_cast<int>(error));
    }
    file.Reset();  // deletes it
}
