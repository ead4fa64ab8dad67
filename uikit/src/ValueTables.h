// Fonts, strings, colours and skins named by a layout or by the shared definitions.
#pragma once

#include <QnUi/Resources.h>

#include <pugixml.hpp>

#include <map>
#include <string>

namespace QnUi {

struct ValueTables {
    std::map<std::wstring, std::wstring> strings;  // keys in lower case
    std::map<std::wstring, Argb> colors;
    std::map<std::wstring, Skin> skins;
    std::map<std::wstring, FontSpec> fonts;  // "" is the default font
    std::map<std::wstring, AttributeSet> classes;  // style classes, applied by "class"
};

// A parsed XML document with the text it came from, for line numbers in errors.
struct XmlDocument {
    std::string text;
    pugi::xml_document doc;
    std::wstring source;
    int LineOf(const pugi::xml_node& node) const;
    std::wstring Where(const pugi::xml_node& node) const;  // "name.xml:12 <Button>"
};

bool LoadXml(Resources& resources, const std::wstring& name, XmlDocument& xml, std::wstring& error);

std::wstring Utf8Attr(const pugi::xml_attribute& attr);
std::wstring Utf8Name(const pugi::xml_node& node);

// True when the element is a table entry (Font, String, Color, Skin, Class, Include); fills
// `error` when it is one and cannot be read.
bool IsTableElement(const pugi::xml_node& node);
bool ReadTableElement(const pugi::xml_node& node, const XmlDocument& xml, Resources& resources, ValueTables& tables,
                      std::wstring& error, int depth = 0);

// A colour value, "@color/NAME" from the tables, or a literal.
bool ResolveColor(const std::wstring& value, const ValueTables* local, const Resources* shared, Argb& color);

}  // namespace QnUi
