// Where layouts and images come from, plus the value tables and fonts every window of a
// program shares. Three sources: a zip archive held in memory, the PE resources of a
// module addressed as "TYPE:NAME", and a folder on disk. Names starting with "file:" are
// always paths on disk, whatever the source.
#pragma once

#include <QnUi/Export.h>
#include <QnUi/Image.h>
#include <QnUi/Types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QnUi {

// A style class: attributes in the order written, applied by a control's "class".
using AttributeSet = std::vector<std::pair<std::wstring, std::wstring>>;

struct FontSpec {
    std::wstring face;
    int size = 12;  // pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class QNUI_API Resources {
public:
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // The bytes are copied and kept for the life of the object. Null with a reason when
    // they are not a readable zip archive.
    static std::shared_ptr<Resources> FromZipMemory(const void* data, size_t size, std::wstring* error = nullptr);
    // Copies the resource TYPE/ID of `module` (for example ZIPRES 200) and opens it as above.
    static std::shared_ptr<Resources> FromZipResource(HMODULE module, const wchar_t* type, const wchar_t* name,
                                                      std::wstring* error = nullptr);
    static std::shared_ptr<Resources> FromModule(HMODULE module);
    static std::shared_ptr<Resources> FromFolder(const std::wstring& folder);

    // The raw bytes of a name: a zip entry or file (case-insensitive, "/" or "\"), a PE
    // resource "TYPE:NAME" (language 2052 first), or "file:PATH".
    bool ReadBytes(const std::wstring& name, std::string& bytes) const;
    // Decoded and cached by name; null with a reason when missing or not a picture.
    std::shared_ptr<Image> GetImage(const std::wstring& name, std::wstring* error = nullptr);

    // Reads a definitions document (fonts and value tables, or references to value
    // documents) shared by every window built from these resources.
    bool LoadDefinitions(const std::wstring& name, std::wstring* error = nullptr);

    // Shared tables; a window's own layout tables are searched before these.
    bool FindString(const std::wstring& name, std::wstring& value) const;
    bool FindColor(const std::wstring& name, Argb& value) const;
    bool FindSkin(const std::wstring& name, Skin& skin) const;
    bool FindFont(const std::wstring& name, FontSpec& font) const;  // "" is the default font
    bool FindClass(const std::wstring& name, AttributeSet& attributes) const;

    HMODULE Module() const;  // icons are loaded from here (the program for zip and folder sources)

    struct Impl;
    Impl& Internals() { return *impl_; }

private:
    explicit Resources(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Programs add their own elements to the layout dialect. The factory's object is owned
// (and deleted through its virtual destructor) by the kit. Names are case-insensitive;
// a registered name replaces a built-in one.
using ControlFactory = Control* (*)();
QNUI_API void RegisterControl(const wchar_t* elementName, ControlFactory factory);

// The named-id table: a program registers it once at start-up; every control built
// afterwards whose name is in it and that has no "id" of its own takes that id. Names
// are compared exactly (they are the programs' own identifiers). Controls are found by
// id with Window::FindControlById.
struct NamedId {
    const wchar_t* name;
    int id;
};
QNUI_API void RegisterNamedIds(const NamedId* entries, size_t count);
QNUI_API int IdOfName(const std::wstring& name);  // 0 when the name is not in the table

}  // namespace QnUi
