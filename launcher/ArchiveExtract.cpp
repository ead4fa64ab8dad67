/*
 * Unpacks a zip through minizip, read from a path or from an open handle by way of callbacks that
 * leave the handle open. Both ExtractArchive overloads build a ZipReader and pass it to
 * ExtractAll, which walks the entries in order and gives each to ExtractEntry. There the name is
 * checked, folders are made, the data is copied and the checksum result is taken on closing. A
 * failure travels as false plus the thread's last error, which is why that value is cleared before
 * minizip calls and kept across clean-up.
 */
#include "launcher/ArchiveExtract.h"

#include <windows.h>

#include <unzip.h>
#include <iowin32.h>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "launcher/EntryName.h"

namespace {

// Counts the terminator: a name of 259 bytes is accepted, one of 260 is refused in ExtractEntry.
constexpr uLong NameBufferSize = 260;
constexpr unsigned DataBlockSize = 4096;

// Keeps the last error of a failure across the clean-up that follows it.
class KeepLastError {
public:
    // Has to be declared before the clean-up it covers, since the value is taken here and put back
    // when the scope ends.
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD error_;
};

// minizip's file access over a handle this code does not own.
struct BorrowedFile {
    HANDLE file;
};

// The opaque pointer is the reader's BorrowedFile and doubles as the stream. The name is ignored
// and nothing is opened.
voidpf ZCALLBACK BorrowedOpen(voidpf opaque, const void*, int) { return opaque; }

// An error and the end of the file both give 0; the cause of an error stays in the last error,
// where FailUnlessSet finds it.
uLong ZCALLBACK BorrowedRead(voidpf, voidpf stream, void* buffer, uLong size) {
    DWORD read = 0;
    if (!ReadFile(static_cast<BorrowedFile*>(stream)->file, buffer, size, &read, nullptr)) return 0;
    return read;
}

uLong ZCALLBACK BorrowedWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK BorrowedTell(voidpf, voidpf stream) {
    LARGE_INTEGER position{};
    const LARGE_INTEGER zero{};
    if (!SetFilePointerEx(static_cast<BorrowedFile*>(stream)->file, zero, &position, FILE_CURRENT)) {
        return static_cast<ZPOS64_T>(-1);
    }
    return static_cast<ZPOS64_T>(position.QuadPart);
}

long ZCALLBACK BorrowedSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    DWORD method = FILE_BEGIN;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) method = FILE_CURRENT;
    if (origin == ZLIB_FILEFUNC_SEEK_END) method = FILE_END;
    LARGE_INTEGER distance;
    // The offset arrives unsigned. The cast turns a wrapped value back into a negative distance,
    // such as 2^64 - 22 into -22.
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(static_cast<BorrowedFile*>(stream)->file, distance, nullptr, method) ? 0 : -1;
}

// Reports success without closing anything, because the handle belongs to the caller.
int ZCALLBACK BorrowedClose(voidpf, voidpf) { return 0; }
int ZCALLBACK BorrowedError(voidpf, voidpf) { return 0; }

class ZipReader {
public:
    explicit ZipReader(const std::wstring& path) {
        zlib_filefunc64_def io;
        fill_win32_filefunc64W(&io);
        zip_ = unzOpen2_64(path.c_str(), &io);
    }
    explicit ZipReader(HANDLE file) : borrowed_{file} {
        // minizip keeps the address of borrowed_ for its later calls, so this object must stay
        // where it is until unzClose; the deleted copy operations see to that.
        zlib_filefunc64_def io{BorrowedOpen, BorrowedRead, BorrowedWrite, BorrowedTell,
                               BorrowedSeek, BorrowedClose, BorrowedError, &borrowed_};
        zip_ = unzOpen2_64(L"", &io);
    }
    ~ZipReader() {
        KeepLastError keep;
        if (zip_) unzClose(zip_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    unzFile Get() const { return zip_; }

private:
    BorrowedFile borrowed_{INVALID_HANDLE_VALUE};
    unzFile zip_ = nullptr;
};

// The current entry opened for reading; closing reports the checksum result.
class OpenEntry {
public:
    explicit OpenEntry(unzFile zip) : zip_(zip), open_(unzOpenCurrentFile(zip) == UNZ_OK) {}
    ~OpenEntry() {
        KeepLastError keep;
        Close();
    }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;
    bool IsOpen() const { return open_; }
    // minizip compares the checksum only once the entry has been read to its end, so the result
    // means something only after a full copy. A second call, such as the destructor's, does
    // nothing and returns UNZ_OK.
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

// For a failure of minizip: the system's reason if a call below it gave one since
// ClearError, else `error`.
bool FailUnlessSet(DWORD error) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(error);
    return false;
}

// Without this, a leftover error, say from CreateDirectoryW on a folder that exists, would pass
// for the reason of a later minizip failure.
void ClearError() { SetLastError(ERROR_SUCCESS); }

bool SetEntryTimes(HANDLE file, uLong dosDate) {
    FILETIME local, utc;
    // The high word holds the date and the low word the time. DOS times are local, while
    // SetFileTime expects UTC.
    if (!DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local)) return false;
    if (!LocalFileTimeToFileTime(&local, &utc)) return false;
    return SetFileTime(file, &utc, &utc, &utc) != FALSE;
}

bool CopyEntryData(unzFile zip, HANDLE file) {
    char block[DataBlockSize];
    for (;;) {
        ClearError();
        const int read = unzReadCurrentFile(zip, block, DataBlockSize);
        if (read < 0) return FailUnlessSet(ERROR_READ_FAULT);
        if (read == 0) return true;
        DWORD written = 0;
        if (!WriteFile(file, block, static_cast<DWORD>(read), &written, nullptr)) return false;
        // WriteFile can succeed with fewer bytes than asked and then gives no error of its own, so
        // one is set here.
        if (written != static_cast<DWORD>(read)) return Fail(ERROR_WRITE_FAULT);
    }
}

bool ExtractEntry(unzFile zip, const std::wstring& destination) {
    unz_file_info64 info{};
    char rawName[NameBufferSize] = {};
    ClearError();
    if (unzGetCurrentFileInfo64(zip, &info, rawName, NameBufferSize, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return FailUnlessSet(ERROR_INVALID_DATA);
    }
    // A longer name does not fit the buffer: cut short it would name another file.
    if (info.size_filename >= NameBufferSize) return Fail(ERROR_FILENAME_EXCED_RANGE);
    ClearError();
    OpenEntry entry(zip);
    if (!entry.IsOpen()) return FailUnlessSet(ERROR_INVALID_DATA);

    const std::string raw(rawName, info.size_filename);
    const std::wstring name = ArchiveEntryNameToWide(raw, info.flag);
    // An empty result from a non-empty name counts as a failed conversion. A name empty from the
    // start passes and ends below as a folder entry, start and size both being 0.
    if (name.empty() != raw.empty()) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    // Nothing of a hostile name is created, not even its folders.
    if (!IsSafeEntryName(name) || !IsInsideFolder(destination, destination + name)) return Fail(ERROR_INVALID_NAME);

    std::wstring path = destination;
    // For "a/b.txt" the loop creates "a\" and leaves start at 2, so "b.txt" remains for the file;
    // for "a/" start reaches the size and nothing remains. The result of CreateDirectoryW is
    // ignored since the folder may exist already; for a file, a folder that is really missing
    // makes CreateFileW fail.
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
    // A failed copy leaves the part already written on disk.
    if (!CopyEntryData(zip, file.Get())) return false;
    // A stored date that is no valid time leaves the times of writing; the data is in place.
    SetEntryTimes(file.Get(), info.dosDate);
    file.Reset();
    // A checksum mismatch means the file just written is not what was packed.
    if (entry.Close() == UNZ_CRCERROR) return Fail(ERROR_CRC);
    return true;
}

bool ExtractAll(const ZipReader& zip, const std::wstring& destination) {
    if (!zip.Get()) return FailUnlessSet(ERROR_BAD_FORMAT);
    unz_global_info64 global{};
    ClearError();
    if (unzGetGlobalInfo64(zip.Get(), &global) != UNZ_OK) return FailUnlessSet(ERROR_BAD_FORMAT);

    std::wstring folder = destination;
    CreateDirectoryW(folder.c_str(), nullptr);
    // ExtractEntry appends names directly to the folder, and IsInsideFolder needs the separator to
    // tell it from a longer sibling name.
    if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';

    if (global.number_entry == 0) return true;
    ClearError();
    if (unzGoToFirstFile(zip.Get()) != UNZ_OK) return FailUnlessSet(ERROR_BAD_FORMAT);
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        if (!ExtractEntry(zip.Get(), folder)) return false;
        ClearError();
        // Moves on only if another entry is due: with 3 entries this happens after i = 0 and 1 but
        // not after 2, where the end of the list would be taken for a bad archive.
        if (i + 1 < global.number_entry && unzGoToNextFile(zip.Get()) != UNZ_OK) return FailUnlessSet(ERROR_BAD_FORMAT);
    }
    return true;
}

}  // namespace

bool ExtractArchive(const std::wstring& archivePath, const std::wstring& destination) {
    ClearError();
    const ZipReader zip(archivePath);
    return ExtractAll(zip, destination);
}

bool ExtractArchive(HANDLE archive, const std::wstring& destination) {
    ClearError();
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(archive, start, nullptr, FILE_BEGIN)) return false;
    const ZipReader zip(archive);
    return ExtractAll(zip, destination);
}
