/*
 * Indexes and unpacks a zip archive held wholly in memory. Open moves the bytes into the object,
 * gives minizip callbacks that read from them, and walks the archive's directory once to map
 * normalised names to positions and sizes. Read finds a name in that map, jumps to its position
 * and unpacks the entry under a lock. The bytes must stay unchanged while minizip's handle is
 * open, since its stream points straight into them.
 */
#include "ZipArchive.h"

#include "Attr.h"

#include <unzip.h>

#include <cstring>

#include "common/TextConvert.h"

namespace QnUi {

namespace {

// A cursor over bytes it does not own. The callbacks keep pos at or below size.
struct MemoryStream {
    const char* data;
    size_t size;
    size_t pos;
};

voidpf ZCALLBACK OpenMem(voidpf opaque, const void*, int) {
    auto* src = static_cast<std::string*>(opaque);
    return new MemoryStream{src->data(), src->size(), 0};
}
uLong ZCALLBACK ReadMem(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<MemoryStream*>(stream);
    // Reads stop at the end: with 100 bytes and pos at 90, a request for 64 copies 10 and the next
    // one returns 0.
    size_t n = s->pos < s->size ? std::min<size_t>(size, s->size - s->pos) : 0;
    memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    return static_cast<uLong>(n);
}
uLong ZCALLBACK WriteMem(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK TellMem(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->pos; }
long ZCALLBACK SeekMem(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<MemoryStream*>(stream);
    unsigned long long base = origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos : origin == ZLIB_FILEFUNC_SEEK_END ? s->size : 0;
    if (base + offset > s->size) return -1;
    s->pos = static_cast<size_t>(base + offset);
    return 0;
}
int ZCALLBACK CloseMem(voidpf, voidpf stream) {
    delete static_cast<MemoryStream*>(stream);
    return 0;
}
int ZCALLBACK ErrorMem(voidpf, voidpf) { return 0; }

}  // namespace

// Open and the lookups must share this form of a name: "/Skin/A.png" becomes "skin\a.png".
std::wstring NormalizeEntryName(std::wstring name) {
    for (auto& c : name)
        if (c == L'/') c = L'\\';
    while (!name.empty() && name[0] == L'\\') name.erase(0, 1);
    return Lower(name);
}

ZipArchive::~ZipArchive() {
    // Runs before the members are destroyed, so bytes_ still exists while minizip closes its
    // stream through CloseMem.
    if (unz_) unzClose(static_cast<unzFile>(unz_));
}

std::unique_ptr<ZipArchive> ZipArchive::Open(std::string bytes, std::wstring& error) {
    std::unique_ptr<ZipArchive> zip(new ZipArchive());
    // The bytes must reach their final place first: OpenMem takes their address and size during
    // unzOpen2_64.
    zip->bytes_ = std::move(bytes);
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = OpenMem;
    funcs.zread_file = ReadMem;
    funcs.zwrite_file = WriteMem;
    funcs.ztell64_file = TellMem;
    funcs.zseek64_file = SeekMem;
    funcs.zclose_file = CloseMem;
    funcs.zerror_file = ErrorMem;
    funcs.opaque = &zip->bytes_;
    unzFile unz = unzOpen2_64("memory", &funcs);
    if (!unz) {
        error = L"not a zip archive (" + std::to_wstring(zip->bytes_.size()) + L" bytes)";
        return nullptr;
    }
    zip->unz_ = unz;
    for (int rc = unzGoToFirstFile(unz); rc == UNZ_OK; rc = unzGoToNextFile(unz)) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(unz, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (info.size_filename >= sizeof(name)) continue;  // cut short it would name another entry
        std::wstring wide = ArchiveEntryNameToWide(std::string_view(name, info.size_filename), info.flag);
        if (wide.empty()) continue;  // not valid in its encoding: no name reaches it
        unz64_file_pos pos{};
        if (unzGetFilePos64(unz, &pos) != UNZ_OK) continue;
        // When two entries normalise to the same name, the later one in the directory wins.
        zip->entries_[NormalizeEntryName(wide)] = {pos.pos_in_zip_directory, pos.num_of_file, info.uncompressed_size};
    }
    return zip;
}

bool ZipArchive::Read(const std::wstring& name, std::string& bytes) {
    // The minizip handle has one current entry and read position, so reads take turns. Contains
    // needs no lock because entries_ is filled only in Open.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(NormalizeEntryName(name));
    if (it == entries_.end()) return false;
    auto unz = static_cast<unzFile>(unz_);
    unz64_file_pos pos{it->second.posInDir, it->second.numFile};
    if (unzGoToFilePos64(unz, &pos) != UNZ_OK || unzOpenCurrentFile(unz) != UNZ_OK) return false;
    // Checked before allocating, on the size the directory declares; exactly 256 MiB still passes.
    if (it->second.size > 256ull * 1024 * 1024) {
        unzCloseCurrentFile(unz);
        return false;
    }
    bytes.assign(static_cast<size_t>(it->second.size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // Asks for at most 1 MiB at a time, so the count fits the int result. Zero (end of data)
        // or a negative error leaves done short, which fails the read below.
        int n = unzReadCurrentFile(unz, bytes.data() + done, static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1 << 20)));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Closing checks the CRC of what was read.
    bool ok = unzCloseCurrentFile(unz) == UNZ_OK && done == bytes.size();
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace QnUi
