/*
 * Reads and writes single keys by turning the whole file into a Profile and, for a write, back
 * into bytes. A read runs from Load (bytes, decoded text, Parse) to Lookup, and the public readers
 * then cut, convert or count what it found. A write loads the same way, changes one key in memory
 * and has Store format and encode everything. No profile is kept between calls; the shared state
 * is one mutex, which Lookup and WriteIniString hold from the load to their return.
 */
#include "common/IniFile.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <vector>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"

namespace {

enum class Encoding { Narrow, Utf8, Utf16 };

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
constexpr char Utf16Mark[] = "\xFF\xFE";

// A missing value and an empty one stay apart: "name" has no value and reads as absent, while
// "name=" has an empty one, which the string readers return instead of the fallback.
struct Key {
    std::wstring name;
    std::optional<std::wstring> value;  // a line without "=" has none
};

struct Section {
    std::wstring name;  // empty for the lines before the first section
    std::vector<Key> keys;
};

struct Profile {
    Encoding encoding = Encoding::Narrow;
    std::vector<Section> sections;
};

// One change at a time within the process: a write is a read, a change and a write back.
std::mutex& ProfileLock() {
    static std::mutex lock;
    return lock;
}

// The range runs from tab to carriage return, line feed included, so trimming a line in Parse also
// removes the CR before its LF.
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A; }

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A fallback loses its trailing spaces only, as the system's reader treats it.
std::wstring TrimEnd(std::wstring_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return std::wstring(text);
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The file's bytes; absent (ERROR_FILE_NOT_FOUND and the like) gives false with `bytes` empty.
bool ReadBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return false;
    }
    bytes.resize(read);
    return true;
}

// rfind from position 0 tests only the start of the bytes. The mark is left out of the text and
// remembered in `encoding`, from which EncodeText puts it back. UTF-16 is taken in units of two
// bytes and an odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 characters.
std::wstring DecodeText(const std::string& bytes, Encoding& encoding) {
    if (bytes.rfind(Utf8Mark, 0) == 0) {
        encoding = Encoding::Utf8;
        return Utf8ToWide(std::string_view(bytes).substr(3));
    }
    if (bytes.rfind(Utf16Mark, 0) == 0) {
        encoding = Encoding::Utf16;
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
    }
    encoding = Encoding::Narrow;
    return AnsiToWide(bytes);
}

std::string EncodeText(const std::wstring& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return Utf8Mark + WideToUtf8(text);
    case Encoding::Utf16:
        return Utf16Mark +
               std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    case Encoding::Narrow:
        break;
    }
    return WideToAnsi(text);
}

// Only the first "=" divides a line: " path = a=b " gives the name "path" and the value "a=b". A
// line that starts with "[" but has no "]" is taken as a key. A semicolon has no special meaning,
// so "; note" becomes a key without a value and survives a rewrite.
Profile Parse(const std::wstring& text, Encoding encoding) {
    Profile profile;
    profile.encoding = encoding;
    // The unnamed section comes first, so back() below is valid even before any header, and Format
    // returns its keys to the top of the file.
    profile.sections.push_back({});
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring_view line = Trim(std::wstring_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (line.front() == L'[') {
            const size_t close = line.rfind(L']');
            if (close != std::wstring_view::npos) {
                profile.sections.push_back({std::wstring(line.substr(1, close - 1)), {}});
                continue;
            }
        }
        Key key;
        const size_t equals = line.find(L'=');
        if (equals == std::wstring_view::npos) {
            key.name = line;
        } else {
            key.name = Trim(line.substr(0, equals));
            key.value = std::wstring(Trim(line.substr(equals + 1)));
        }
        // Runs of lines with no name collapse into one, as the system's reader keeps them.
        std::vector<Key>& keys = profile.sections.back().keys;
        if (key.name.empty() && !keys.empty() && keys.back().name.empty()) continue;
        keys.push_back(std::move(key));
    }
    return profile;
}

std::wstring Format(const Profile& profile) {
    std::wstring text;
    for (const Section& section : profile.sections) {
        if (!section.name.empty()) text += L"[" + section.name + L"]\r\n";
        for (const Key& key : section.keys) {
            text += key.name;
            if (key.value) text += L"=" + *key.value;
            text += L"\r\n";
        }
    }
    return text;
}

// Absent or unreadable files read as empty; `readable` is false only for a file that is there
// but could not be read.
Profile Load(const std::wstring& path, bool* readable = nullptr) {
    std::string bytes;
    const bool read = ReadBytes(path, bytes);
    // Taken before decoding, whose calls could change the last error.
    const DWORD error = GetLastError();
    // A missing file counts as readable so that WriteIniString can create it. One that is locked
    // or denied must stop the write, or a nearly empty profile would replace its contents.
    if (readable) *readable = read || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    Encoding encoding = Encoding::Narrow;
    const std::wstring text = DecodeText(bytes, encoding);
    return Parse(text, encoding);
}

// The first of several equal names wins. The pointer leads into the vector and may dangle once a
// section is added.
Section* FindSection(Profile& profile, std::wstring_view name) {
    for (Section& section : profile.sections) {
        if (!section.name.empty() && SameName(section.name, name)) return &section;
    }
    return nullptr;
}

Key* FindKey(Section& section, std::wstring_view name) {
    for (Key& key : section.keys) {
        if (SameName(key.name, name)) return &key;
    }
    return nullptr;
}

std::optional<std::wstring> Lookup(const std::wstring& path, std::wstring_view sectionName, std::wstring_view keyName) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    Profile profile = Load(path);
    Section* section = FindSection(profile, Trim(sectionName));
    if (!section) return std::nullopt;
    Key* key = FindKey(*section, Trim(keyName));
    if (!key || !key->value) return std::nullopt;
    std::wstring value = *key->value;
    // Only one matching pair goes: 'ab' becomes ab, while 'ab" stays whole. The size test keeps a
    // lone quote from counting as both ends.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The bytes are made ready first, since CREATE_ALWAYS empties an existing file as it opens it. A
// short write counts as a failure.
bool Store(const std::wstring& path, const Profile& profile) {
    const std::string bytes = EncodeText(Format(profile), profile.encoding);
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!bytes.empty() && !WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return false;
    }
    return written == bytes.size();
}

}  // namespace

std::wstring ReadIniString(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                               std::wstring_view fallback, size_t capacity) {
    // Without this, the unsigned capacity - 1 would wrap to a huge limit.
    if (capacity == 0) return {};
    std::wstring value = Lookup(path, section, key).value_or(TrimEnd(fallback));
    if (value.size() > capacity - 1) value.resize(capacity - 1);
    return value;
}

std::string ReadIniStringNarrow(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                                    std::string_view fallback, size_t capacity) {
    if (capacity == 0) return {};
    const std::optional<std::wstring> found = Lookup(path, section, key);
    std::string value = found ? WideToAnsi(*found) : WideToAnsi(TrimEnd(AnsiToWide(fallback)));
    if (value.size() <= capacity - 1) return value;
    // Cut at a character's end: count whole characters of code page 936 up to the limit.
    size_t kept = 0;
    // With a capacity of 4 and two double-byte characters, the limit is 3 bytes: the first
    // character brings `kept` to 2, the second would reach 4, so 2 bytes remain.
    while (kept < capacity - 1) {
        const size_t length = IsDBCSLeadByteEx(NarrowCodePage, static_cast<BYTE>(value[kept])) ? 2 : 1;
        if (kept + length > capacity - 1) break;
        kept += length;
    }
    value.resize(kept);
    return value;
}

// The empty fallback makes an absent key and an empty value look alike, and both return
// `fallback`. At most 29 characters are considered, and reading stops at the first that is no
// digit: "-12px" gives -12 and "px" gives 0.
int ReadIniInt(const std::wstring& path, std::wstring_view section, std::wstring_view key, int fallback) {
    const std::wstring text = ReadIniString(path, section, key, L"", 30);
    if (text.empty()) return fallback;
    std::wstring_view rest = text;
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == L'+' || rest.front() == L'-')) {
        negative = rest.front() == L'-';
        rest.remove_prefix(1);
    }
    // Unsigned, so that too many digits wrap around instead of overflowing a signed int, which
    // would be undefined.
    unsigned value = 0;
    while (!rest.empty() && rest.front() >= L'0' && rest.front() <= L'9') {
        value = value * 10 + static_cast<unsigned>(rest.front() - L'0');
        rest.remove_prefix(1);
    }
    return static_cast<int>(negative ? 0u - value : value);
}

// Uses Load rather than Lookup, because the mutex is already held here and is not recursive.
bool WriteIniString(const std::wstring& path, std::wstring_view sectionName, std::wstring_view keyName,
                        std::wstring_view value) {
    std::lock_guard<std::mutex> lock(ProfileLock());
    bool readable = false;
    Profile profile = Load(path, &readable);
    if (!readable) return false;
    while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
    sectionName = Trim(sectionName);
    keyName = Trim(keyName);

    Section* section = FindSection(profile, sectionName);
    if (!section) {
        profile.sections.push_back({std::wstring(sectionName), {}});
        // Taken after push_back, which may move the sections.
        section = &profile.sections.back();
    }
    Key* key = FindKey(*section, keyName);
    // The comparison is with the stored text, quotes included, so writing ab over a quoted 'ab'
    // does change the file.
    if (key && key->value && *key->value == value) return true;  // nothing changes: the file stays as it is
    // A key found without "=" keeps its place and gains a value; only an absent one is appended.
    if (!key) {
        section->keys.push_back({std::wstring(keyName), std::nullopt});
        key = &section->keys.back();
    }
    key->value = std::wstring(value);
    return Store(path, profile);
}

bool WriteIniStringNarrow(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                              std::string_view value) {
    return WriteIniString(path, section, key, AnsiToWide(value));
}
