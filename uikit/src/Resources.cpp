/*
 * Gives out packaged bytes, decoded images and named values from one of three sources: a zip
 * archive held in memory, the resources of a module, or a folder on disk. The From... factories
 * fill an Impl with the source, and ReadBytes then picks the way to read by its kind. GetImage
 * builds on ReadBytes and keeps decoded images in a cache. LoadDefinitions reads an XML document
 * through the same object and fills the value tables that the Find... methods search, so
 * definitions have to be loaded before lookups can succeed.
 */
#include "ResourcesImpl.h"

#include "Attr.h"

#include "common/DebugLog.h"
#include "common/UniqueHandle.h"

namespace QnUi {

namespace {

// Tried first by ReadModuleResource, before the system's own choice of language.
constexpr WORD ChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);  // 2052
// The limit is inclusive: 268435456 bytes still pass. It also keeps the size within a DWORD, which
// the single ReadFile call in ReadDiskFile relies on.
constexpr LONGLONG MaxFileBytes = 256ll * 1024 * 1024;

// Reads the whole file in one call and treats a short read as failure. An empty file succeeds with
// empty bytes. The share flags let the file open while another process has it open for writing.
bool ReadDiskFile(const std::wstring& path, std::string& bytes) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > MaxFileBytes) return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty buffer skips ReadFile, as there is nothing to read.
    return bytes.empty() ||
           (ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

// Splits at the first colon, and both halves must be non-empty: "PNG:a:b" gives type "PNG" and id
// "a:b", while ":a" and "PNG:" are refused. The outputs are left untouched on failure.
bool SplitTypeName(const std::wstring& name, std::wstring& type, std::wstring& id) {
    size_t colon = name.find(L':');
    if (colon == std::wstring::npos || colon == 0 || colon + 1 == name.size()) return false;
    type = name.substr(0, colon);
    id = name.substr(colon + 1);
    return true;
}

bool ReadModuleResource(HMODULE module, const wchar_t* type, const wchar_t* id, std::string& bytes) {
    // FindResourceExW takes the type before the name and FindResourceW the name before the type,
    // so the swapped arguments of the two calls are intended.
    HRSRC res = FindResourceExW(module, type, id, ChinesePrc);
    if (!res) res = FindResourceW(module, id, type);
    if (!res) return false;
    HGLOBAL loaded = LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return false;
    // Copied out, so the result does not depend on the module staying loaded. Resource memory
    // needs no release of its own.
    bytes.assign(static_cast<const char*>(data), size);
    return true;
}

}  // namespace

Resources::Resources(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Resources::~Resources() = default;

// The archive works on its own copy of the data, so the caller may free the buffer after the call.
// Null data or a zero size skips Open, which leaves `why` empty and selects the "empty zip
// archive" message.
std::shared_ptr<Resources> Resources::FromZipMemory(const void* data, size_t size, std::wstring* error) {
    std::wstring why;
    auto zip = data && size ? ZipArchive::Open(std::string(static_cast<const char*>(data), size), why) : nullptr;
    if (!zip) {
        if (error) *error = why.empty() ? L"empty zip archive" : why;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->kind = Impl::Kind::Zip;
    impl->zip = std::move(zip);
    impl->module = GetModuleHandleW(nullptr);
    return std::shared_ptr<Resources>(new Resources(std::move(impl)));
}

std::shared_ptr<Resources> Resources::FromZipResource(HMODULE module, const wchar_t* type, const wchar_t* name,
                                                      std::wstring* error) {
    std::string bytes;
    if (!ReadModuleResource(module, type, name, bytes) || bytes.empty()) {
        if (error) *error = L"zip resource missing or empty";
        return nullptr;
    }
    auto res = FromZipMemory(bytes.data(), bytes.size(), error);
    // FromZipMemory has set the executable's module; put the one that carried the zip in its
    // place, so Module() returns it.
    if (res) res->impl_->module = module;
    return res;
}

std::shared_ptr<Resources> Resources::FromModule(HMODULE module) {
    auto impl = std::make_unique<Impl>();
    impl->kind = Impl::Kind::Module;
    impl->module = module ? module : GetModuleHandleW(nullptr);
    return std::shared_ptr<Resources>(new Resources(std::move(impl)));
}

std::shared_ptr<Resources> Resources::FromFolder(const std::wstring& folder) {
    auto impl = std::make_unique<Impl>();
    impl->kind = Impl::Kind::Folder;
    impl->folder = folder;
    if (!impl->folder.empty() && impl->folder.back() != L'\\' && impl->folder.back() != L'/') impl->folder += L'\\';
    impl->module = GetModuleHandleW(nullptr);
    return std::shared_ptr<Resources>(new Resources(std::move(impl)));
}

// A "file:" name goes to the disk whatever the source is; other names are read by the rules of the
// source's kind. Module resources need the "type:id" form, and a name without it fails.
bool Resources::ReadBytes(const std::wstring& name, std::string& bytes) const {
    if (name.empty()) return false;
    if (name.rfind(L"file:", 0) == 0) return ReadDiskFile(name.substr(5), bytes);
    switch (impl_->kind) {
    case Impl::Kind::Zip:
        return impl_->zip->Read(name, bytes);
    case Impl::Kind::Module: {
        std::wstring type, id;
        return SplitTypeName(name, type, id) && ReadModuleResource(impl_->module, type.c_str(), id.c_str(), bytes);
    }
    case Impl::Kind::Folder: {
        std::wstring rel = name, type, id;
        if (SplitTypeName(name, type, id) && name.find(L":\\") == std::wstring::npos) rel = type + L"\\" + id;
        for (auto& c : rel)
            if (c == L'/') c = L'\\';
        return ReadDiskFile(impl_->folder + rel, bytes);
    }
    }
    return false;
}

// Looks in the cache under the lower-cased name, then loads and decodes. The lock is not held
// while decoding, so two threads may decode the same image; the later one replaces the cache entry
// and both get a valid image. Failures are not cached, so the next call tries again.
std::shared_ptr<Image> Resources::GetImage(const std::wstring& name, std::wstring* error) {
    std::wstring key = Lower(name);
    {
        std::lock_guard<std::mutex> lock(impl_->cacheMutex);
        auto it = impl_->images.find(key);
        if (it != impl_->images.end()) return it->second;
    }
    std::shared_ptr<Image> image;
    std::wstring why;
    if (name.rfind(L"file:", 0) == 0) {
        image = Image::FromFile(name.substr(5), &why);
    } else {
        std::string bytes;
        if (!ReadBytes(name, bytes)) why = L"image \"" + name + L"\" not found";
        else if (!(image = Image::FromBytes(bytes.data(), bytes.size(), &why))) why = L"image \"" + name + L"\": " + why;
    }
    if (!image) {
        if (error) *error = why;
        return nullptr;
    }
    // Files on disk change (downloaded pictures), so only packaged images are cached.
    if (name.rfind(L"file:", 0) != 0) {
        std::lock_guard<std::mutex> lock(impl_->cacheMutex);
        impl_->images[key] = image;
    }
    return image;
}

// Reads the children of the root element into the shared tables. Elements that are no table
// entries are logged and passed over, while a bad entry stops the load; the entries read before it
// stay in the tables.
bool Resources::LoadDefinitions(const std::wstring& name, std::wstring* error) {
    XmlDocument xml;
    std::wstring why;
    if (!LoadXml(*this, name, xml, why)) {
        if (error) *error = why;
        return false;
    }
    for (pugi::xml_node node : xml.doc.document_element().children()) {
        if (node.type() != pugi::node_element) continue;
        if (!IsTableElement(node)) {
            DebugLog(L"[QnUi] %s: ignored in definitions\n", xml.Where(node).c_str());
            continue;
        }
        if (!ReadTableElement(node, xml, *this, impl_->tables, why)) {
            if (error) *error = why;
            return false;
        }
    }
    return true;
}

namespace {

// Value tables are keyed by lower-cased name.
template <typename Table, typename Value>
bool FindByName(const Table& table, const std::wstring& name, Value& value) {
    // The tables hold lower-cased keys, so the name is lowered here and callers may use any case.
    // On a miss `value` keeps what it had.
    auto it = table.find(Lower(name));
    if (it == table.end()) return false;
    value = it->second;
    return true;
}

}  // namespace

bool Resources::FindString(const std::wstring& name, std::wstring& value) const {
    return FindByName(impl_->tables.strings, name, value);
}

bool Resources::FindColor(const std::wstring& name, Argb& value) const {
    return FindByName(impl_->tables.colors, name, value);
}

bool Resources::FindSkin(const std::wstring& name, Skin& skin) const {
    return FindByName(impl_->tables.skins, name, skin);
}

bool Resources::FindFont(const std::wstring& name, FontSpec& font) const {
    return FindByName(impl_->tables.fonts, name, font);
}

bool Resources::FindClass(const std::wstring& name, AttributeSet& attributes) const {
    return FindByName(impl_->tables.classes, name, attributes);
}

HMODULE Resources::Module() const { return impl_->module; }

}  // namespace QnUi
