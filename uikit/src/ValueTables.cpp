/*
 * Turns XML into the tables of fonts, strings, colours, skins and style classes. LoadXml fetches
 * and parses a document through Resources, and ReadTableElement stores one element of it, calling
 * itself for the entries of an included document. Colours and skins reach back into Resources for
 * shared colours and images. Errors are built with XmlDocument::Where, which needs the source text
 * kept beside the parsed tree.
 */
#include "ValueTables.h"

#include "Attr.h"

#include "common/TextConvert.h"

namespace QnUi {

int XmlDocument::LineOf(const pugi::xml_node& node) const {
    ptrdiff_t offset = node.offset_debug();
    if (offset < 0) return 0;
    int line = 1;
    for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

std::wstring XmlDocument::Where(const pugi::xml_node& node) const {
    return source + L":" + std::to_wstring(LineOf(node)) + L" <" + Utf8Name(node) + L">";
}

bool LoadXml(Resources& resources, const std::wstring& name, XmlDocument& xml, std::wstring& error) {
    xml.source = name;
    if (!resources.ReadBytes(name, xml.text)) {
        error = L"layout \"" + name + L"\" not found";
        return false;
    }
    // load_buffer parses a copy, so xml.text stays as it was read and offsets into it can still be
    // turned into lines.
    pugi::xml_parse_result result = xml.doc.load_buffer(xml.text.data(), xml.text.size());
    if (!result) {
        // There may be no node to pass to LineOf after a failed parse, so the line is counted from
        // the parser's error offset in the same way.
        int line = 1;
        for (ptrdiff_t i = 0; i < result.offset && i < static_cast<ptrdiff_t>(xml.text.size()); ++i)
            if (xml.text[i] == '\n') ++line;
        error = name + L":" + std::to_wstring(line) + L": bad XML: " + Utf8ToWide(result.description());
        return false;
    }
    return true;
}

std::wstring Utf8Attr(const pugi::xml_attribute& attr) { return Utf8ToWide(attr.value()); }
std::wstring Utf8Name(const pugi::xml_node& node) { return Utf8ToWide(node.name()); }

// The names accepted here must match the kinds that ReadTableElement handles, as that takes
// whatever is left over for a skin.
bool IsTableElement(const pugi::xml_node& node) {
    std::wstring n = Lower(Utf8Name(node));
    return n == L"font" || n == L"string" || n == L"color" || n == L"skin" || n == L"class" || n == L"include";
}

// With "@color/Accent" the key "accent" is looked up in the local table first, then in the shared
// one, so a layout can override a shared colour. Either table may be null. A name found in neither
// fails and is not tried as a literal.
bool ResolveColor(const std::wstring& value, const ValueTables* local, const Resources* shared, Argb& color) {
    static const std::wstring prefix = L"@color/";
    if (value.rfind(prefix, 0) == 0) {
        std::wstring key = Lower(value.substr(prefix.size()));
        if (local) {
            auto it = local->colors.find(key);
            if (it != local->colors.end()) return color = it->second, true;
        }
        return shared && shared->FindColor(key, color);
    }
    return ParseColor(value, color);
}

// Stores the element under its lower-cased name, replacing an earlier entry with the same key. An
// included document writes to the same tables, so the entries before a failing one remain.
bool ReadTableElement(const pugi::xml_node& node, const XmlDocument& xml, Resources& resources, ValueTables& tables,
                      std::wstring& error, int depth) {
    std::wstring kind = Lower(Utf8Name(node));
    std::wstring name = Utf8Attr(node.attribute("name"));
    if (name.empty() && kind == L"font") name = Utf8Attr(node.attribute("id"));
    std::wstring key = Lower(name);
    if (kind == L"include") {
        std::wstring src = Utf8Attr(node.attribute("src"));
        // The first call has depth 0, so includes at depths 0 to 4 are opened and one at depth 5
        // is refused. This ends the recursion when a document includes itself.
        if (depth > 4) return error = xml.Where(node) + L": includes nest too deep", false;
        XmlDocument sub;
        if (!LoadXml(resources, src, sub, error)) return error = xml.Where(node) + L": " + error, false;
        for (pugi::xml_node child : sub.doc.document_element().children()) {
            if (child.type() != pugi::node_element) continue;
            // An included document may hold table entries alone; an unknown element is an error
            // here.
            if (!IsTableElement(child)) return error = sub.Where(child) + L": not a table entry", false;
            if (!ReadTableElement(child, sub, resources, tables, error, depth + 1)) return false;
        }
        return true;
    }
    if (kind == L"font") {
        FontSpec spec;
        spec.face = Utf8Attr(node.attribute("face"));
        // A missing size means 12; a size of zero or less is refused below.
        spec.size = node.attribute("size").as_int(12);
        spec.bold = node.attribute("bold").as_bool(false);
        spec.italic = node.attribute("italic").as_bool(false);
        spec.underline = node.attribute("underline").as_bool(false);
        if (spec.face.empty() || spec.size <= 0) return error = xml.Where(node) + L": a font needs a face and a size", false;
        // A named font with default="true" is stored twice, under its name and under "". A font
        // without a name becomes the default, and the last default read wins.
        if (!key.empty()) tables.fonts[key] = spec;
        if (node.attribute("default").as_bool(false) || key.empty()) tables.fonts[L""] = spec;
        return true;
    }
    // Includes and fonts have returned by now; the remaining kinds cannot be found again without a
    // key.
    if (key.empty()) return error = xml.Where(node) + L": entry without a name", false;
    if (kind == L"class") {
        // The attributes are kept as written; they are checked on the controls they style.
        AttributeSet set;
        for (pugi::xml_attribute attr : node.attributes())
            if (!EqualsNoCase(Utf8ToWide(attr.name()), L"name")) set.emplace_back(Utf8ToWide(attr.name()), Utf8Attr(attr));
        tables.classes[key] = std::move(set);
        return true;
    }
    std::wstring value = Utf8Attr(node.attribute("value"));
    if (kind == L"string") {
        tables.strings[key] = value;
        return true;
    }
    if (kind == L"color") {
        Argb color = 0;
        // The reference is resolved now and the plain colour stored. "@color/x" therefore has to
        // be defined before its use, and a later change of x does not reach this entry.
        if (!ResolveColor(value, &tables, &resources, color))
            return error = xml.Where(node) + L": bad colour \"" + value + L"\"", false;
        tables.colors[key] = color;
        return true;
    }
    // Skin: an image of `states` equal horizontal frames.
    Skin skin;
    std::wstring src = Utf8Attr(node.attribute("src"));
    skin.frames = node.attribute("states").as_int(1);
    if (skin.frames < 1) return error = xml.Where(node) + L": states must be at least 1", false;
    std::wstring why;
    // Images come through the cache of Resources, so skins naming the same packaged image can
    // share it.
    skin.image = resources.GetImage(src, &why);
    if (!skin.image) return error = xml.Where(node) + L": skin \"" + name + L"\": " + why, false;
    tables.skins[key] = skin;
    return true;
}

}  // namespace QnUi
