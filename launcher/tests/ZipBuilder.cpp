/*
 * Builds zip files entry by entry through one minizip handle that the constructor opens and Close
 * finishes. Callers check IsOpen, add entries, then call Close, which writes the central directory
 * that readers need. The destructor also closes, but it drops the result.
 */
#include "launcher/tests/ZipBuilder.h"

#include <windows.h>

#include <zip.h>
#include <iowin32.h>
#include <zlib.h>

namespace {

zip_fileinfo InfoFor(const EntryDate& date) {
    zip_fileinfo info{};
    info.tmz_date.tm_year = date.year;
    // minizip counts months from 0, so January goes from 1 to 0.
    info.tmz_date.tm_mon = date.month - 1;
    info.tmz_date.tm_mday = date.day;
    info.tmz_date.tm_hour = date.hour;
    info.tmz_date.tm_min = date.minute;
    info.tmz_date.tm_sec = date.second;
    return info;
}

}  // namespace

ZipBuilder::ZipBuilder(const std::wstring& path) {
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
}

ZipBuilder::~ZipBuilder() { Close(); }

bool ZipBuilder::AddFile(const std::string& rawName, const std::string& data, EntryDate date, bool utf8Flag) {
    const zip_fileinfo info = InfoFor(date);
    // The negative window size gives raw deflate data without a zlib header, as zip entries
    // require. 0x800 is bit 11.
    if (zipOpenNewFileInZip4(zip_, rawName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                             -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                             utf8Flag ? 0x800 : 0) != ZIP_OK) {
        return false;
    }
    if (!data.empty() && zipWriteInFileInZip(zip_, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK) {
        return false;
    }
    return zipCloseFileInZip(zip_) == ZIP_OK;
}

// The name has to bring its own trailing separator, since nothing here adds one.
bool ZipBuilder::AddFolder(const std::string& rawName) { return AddFile(rawName, ""); }

bool ZipBuilder::AddFileWithWrongCrc(const std::string& rawName, const std::string& data) {
    const zip_fileinfo info = InfoFor({});
    // Method 0 with the raw flag stores the bytes as they are and leaves size and checksum to the
    // closing call.
    if (zipOpenNewFileInZip2(zip_, rawName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1) != ZIP_OK) {
        return false;
    }
    if (zipWriteInFileInZip(zip_, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK) return false;
    const uLong right = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // XOR with a nonzero constant changes any checksum, so the recorded one cannot match.
    return zipCloseFileInZipRaw(zip_, data.size(), right ^ 0x5A5A5A5Au) == ZIP_OK;
}

bool ZipBuilder::Close() {
    if (!zip_) return true;
    const bool ok = zipClose(zip_, nullptr) == ZIP_OK;
    // Cleared even after a failure, so a later Close or the destructor does not close the handle
    // twice.
    zip_ = nullptr;
    return ok;
}
