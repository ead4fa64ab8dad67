// Parsing of attribute values of the layout dialect.
#pragma once

#include <QnUi/Types.h>

#include <string>
#include <vector>

namespace QnUi {

bool ParseInt(const std::wstring& text, int& value);
bool ParseBool(const std::wstring& text, bool& value);            // "true"/"false"/"1"/"0"
bool ParseInts(const std::wstring& text, std::vector<int>& values);  // "1,2,3"
bool ParseInsets(const std::wstring& text, Insets& insets);       // "l,t,r,b" or one value
bool ParseSize(const std::wstring& text, SIZE& size);             // "w,h"
bool ParseRect(const std::wstring& text, RECT& rect);             // "l,t,r,b"
bool ParseColor(const std::wstring& text, Argb& color);           // #RRGGBB, #AARRGGBB, rgb(r,g,b)
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
bool EqualsNoCase(const wchar_t* a, const wchar_t* b);
std::wstring Lower(std::wstring text);
// An image reference: "NAME", or "file='NAME' source='l,t,r,b'" (either key may be
// missing; "source" takes a part of the picture in its pixels).
bool ParseImageRef(const std::wstring& text, std::wstring& name, RECT& source, bool& hasSource);

// Gravity bits: where a fixed-size child sits in the room its parent gives it.
enum GravityBits : unsigned {
    GravityHCenter = 1,
    GravityRight = 2,
    GravityVCenter = 4,
    GravityBottom = 8,
};
bool ParseGravity(const std::wstring& text, unsigned& gravity);  // "center", "right,vcenter", ...
// Text alignment: "left", "center", "right"; vertical: "top", "vcenter", "bottom".
bool ParseTextAlign(const std::wstring& text, unsigned& format, bool vertical);

}  // namespace QnUi
