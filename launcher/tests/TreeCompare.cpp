/*
 * Reads an archive or a folder on disk into the same TreeContent form, so that tests can compare
 * the two with plain equality. Both readers use relative paths with backslashes and end folder
 * names in one. The archive side converts separators and adds the folders that entry names imply,
 * while the folder side meets those folders as it recurses. The remaining functions query
 * attributes and times of a single path.
 */
#include "launcher/tests/TreeCompare.h"

#include <unzip.h>
#include <iowin32.h>

#include <vector>

#include "common/TextConvert.h"

namespace {

// Adds each prefix that ends in a separator: "a\b\c.txt" gives "a\" and "a\b\". A folder entry
// "a\b\" therefore adds itself as well, and the set absorbs repeats.
void AddParents(TreeContent& tree, const std::wstring& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == L'\\') tree.folders.insert(path.substr(0, i + 1));
    }
}

// `base` ends in a separator, and `relative` is empty or ends in one, so the parts join without
// further checks.
void WalkFolder(const std::wstring& base, const std::wstring& relative, TreeContent& tree) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + relative + L"*").c_str(), &data);
    // A missing folder adds nothing, so it looks the same as an empty one.
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // Following "." would recurse into the same folder without end.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree.folders.insert(relative + name + L"\\");
            WalkFolder(base, relative + name + L"\\", tree);
        } else {
            HANDLE file = CreateFileW((base + relative + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            std::string bytes;
            if (file != INVALID_HANDLE_VALUE) {
                char block[4096];
                DWORD read = 0;
                while (ReadFile(file, block, sizeof(block), &read, nullptr) && read > 0) bytes.append(block, read);
                CloseHandle(file);
            } else {
                // A file that cannot be opened stays in the tree with marker text, so a comparison
                // shows a difference instead of losing the file.
                bytes = "<unreadable>";
            }
            tree.files[relative + name] = bytes;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The conversion applies the time zone offset in force now, not the one at the given date.
bool ToLocal(const FILETIME& time, SYSTEMTIME& out) {
    FILETIME local;
    return FileTimeToLocalFileTime(&time, &local) && FileTimeToSystemTime(&local, &out);
}

}  // namespace

bool ReadArchiveTree(const std::wstring& archivePath, TreeContent& tree) {
    zlib_filefunc64_def io;
    // These file functions make minizip take the archive path as wide text, which non-ASCII
    // folders need.
    fill_win32_filefunc64W(&io);
    unzFile zip = unzOpen2_64(archivePath.c_str(), &io);
    if (!zip) return false;
    bool ok = true;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK && ok; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024] = {};
        // One byte less than the zeroed buffer is offered, so the name stays terminated even when
        // it is cut.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        std::wstring path = ArchiveEntryNameToWide(name, info.flag);
        for (wchar_t& c : path) {
            if (c == L'/') c = L'\\';
        }
        AddParents(tree, path);
        // A folder entry has no data to read, and AddParents has already recorded it.
        if (!path.empty() && path.back() == L'\\') continue;
        std::string data;
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        char block[4096];
        int read = 0;
        while ((read = unzReadCurrentFile(zip, block, sizeof(block))) > 0) data.append(block, read);
        // A negative read is a decompression error; closing reports a checksum mismatch once all
        // data has been read. On failure the tree keeps what was gathered so far.
        if (unzCloseCurrentFile(zip) != UNZ_OK || read < 0) ok = false;
        tree.files[path] = data;
    }
    unzClose(zip);
    return ok;
}

TreeContent ReadFolderTree(const std::wstring& folder) {
    TreeContent tree;
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    WalkFolder(base, L"", tree);
    return tree;
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool LocalFileTimes(const std::wstring& path, SYSTEMTIME& created, SYSTEMTIME& accessed, SYSTEMTIME& written) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    // Conversion stops at the first failure, so the outputs may be partly filled when the result
    // is false.
    return ToLocal(data.ftCreationTime, created) && ToLocal(data.ftLastAccessTime, accessed) &&
           ToLocal(data.ftLastWriteTime, written);
}
