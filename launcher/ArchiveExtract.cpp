#include "launcher/ArchiveExtract.h"

#include <windows.h>

#include <unzip.h>
#include <iowin32.h>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "launcher/EntryName.h"

namespace {

constexpr uLong NameBufferSize = 260;
constexpr unsigned DataBlockSize = 4096;
constexpr uLong Utf8NameFlag = 0x800;

class ZipReader {
public:
    explicit ZipReader(const std::wstring& path) {
        zlib_filefunc64_def io;
        fill_win32_filefunc64W(&io);
        zip_ = unzOpen2_64(path.c_str(), &io);
    }
    ~ZipReader() {
        if (zip_) unzClose(zip_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    unzFile Get() const { return zip_; }

private:
    unzFile zip_ = nullptr;
};

// The current entry opened for reading; closing reports the checksum result.
class OpenEntry {
public:
    explicit OpenEntry(unzFile zip) : zip_(zip), open_(unzOpenCurrentFile(zip) == UNZ_OK) {}
    ~OpenEntry() { Close(); }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;
    bool IsOpen() const { return open_; }
    int Close() {
        if (!open_) return UNZ_OK;
        open_ = false;
        return unzCloseCurrentFile(zip_);
    }

private:
    unzFile zip_;
    bool open_;
};

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool SetEntryTimes(HANDLE file, uLong dosDate) {
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local)) return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    return SetFileTime(file, &utc, &utc, &utc) != FALSE;
}

bool CopyEntryData(unzFile zip, HANDLE file) {
    char block[DataBlockSize];
    for (;;) {
        const int read = unzReadCurrentFile(zip, block, DataBlockSize);
        if (read < 0) return Fail(ERROR_READ_FAULT);
        if (read == 0) return true;
        DWORD written = 0;
        if (!WriteFile(file, block, static_cast<DWORD>(read), &written, nullptr)) return false;
        if (written != static_cast<DWORD>(read)) return Fail(ERROR_WRITE_FAULT);
    }
}

bool ExtractEntry(unzFile zip, const std::wstring& destination) {
    unz_file_info64 info{};
    char rawName[NameBufferSize] = {};
    if (unzGetCurrentFileInfo64(zip, &info, rawName, NameBufferSize, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return Fail(ERROR_INVALID_DATA);
    }
    // A longer name does not fit the buffer: cut short it would name another file.
    if (info.size_filename >= NameBufferSize) return Fail(ERROR_FILENAME_EXCED_RANGE);
    OpenEntry entry(zip);
    if (!entry.IsOpen()) return Fail(ERROR_INVALID_DATA);

    const std::string raw(rawName, info.size_filename);
    const std::wstring name = (info.flag & Utf8NameFlag) ? Utf8ToWide(raw) : AnsiToWide(raw);
    if (name.empty() != raw.empty()) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    // Nothing of a hostile name is created, not even its folders.
    if (!IsSafeEntryName(name) || !IsInsideFolder(destination, destination + name)) return Fail(ERROR_INVALID_NAME);

    std::wstring path = destination;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == L'/' || name[i] == L'\\') {
            path.append(name, start, i - start);
            path += L'\\';
            CreateDirectoryW(path.c_str(), nullptr);
            start = i + 1;
        }
    }
    if (start == name.size()) return true;  // a folder entry
    path.append(name, start, std::wstring::npos);

    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    if (!CopyEntryData(zip, file.Get())) return false;
    if (!SetEntryTimes(file.Get(), info.dosDate)) return false;
    file.Reset();
    // A checksum mismatch means the file just written is not what was packed.
    if (entry.Close() == UNZ_CRCERROR) return Fail(ERROR_CRC);
    return true;
}

}  // namespace

bool ExtractArchive(const std::wstring& archivePath, const std::wstring& destination) {
    ZipReader zip(archivePath);
    if (!zip.Get()) return Fail(ERROR_BAD_FORMAT);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.Get(), &global) != UNZ_OK) return Fail(ERROR_BAD_FORMAT);

    std::wstring folder = destination;
    CreateDirectoryW(folder.c_str(), nullptr);
    if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';

    if (global.number_entry == 0) return true;
    if (unzGoToFirstFile(zip.Get()) != UNZ_OK) return Fail(ERROR_BAD_FORMAT);
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        if (!ExtractEntry(zip.Get(), folder)) return false;
        if (i + 1 < global.number_entry && unzGoToNextFile(zip.Get()) != UNZ_OK) return Fail(ERROR_BAD_FORMAT);
    }
    return true;
}
