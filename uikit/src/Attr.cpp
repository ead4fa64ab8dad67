/*
 * Turns the text of layout attributes into numbers, flags, rectangles, colours and alignment bits.
 * The number parsers build on each other: Split cuts a list at its commas and trims the parts,
 * ParseInts runs ParseInt on them, and the inset, size, rectangle and rgb() parsers check how many
 * numbers came out. A parser returns false on bad text and leaves the message to its caller. No
 * state is kept between calls.
 */
#include "Attr.h"

#include <cwchar>
#include <cwctype>

namespace QnUi {

namespace {

std::wstring Trim(const std::wstring& text) {
    size_t b = 0, e = text.size();
    while (b < e && iswspace(text[b])) ++b;
    while (e > b && iswspace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// An empty part is kept, so "1,,2" gives three parts and an empty text gives one empty part;
// ParseInts and ParseGravity therefore refuse stray commas and empty text.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(Trim(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start)));
        if (at == std::wstring::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

bool ParseInt(const std::wstring& text, int& value) {
    std::wstring t = Trim(text);
    if (t.empty()) return false;
    wchar_t* end = nullptr;
    // Hex digits are read past the 0x prefix; other text is decimal even with leading zeros, so
    // "010" is 10.
    long v = (t.size() > 2 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X')) ? wcstol(t.c_str() + 2, &end, 16)
                                                                          : wcstol(t.c_str(), &end, 10);
    // The number must reach the end of the text: "12px" stops at the p and fails, with the
    // caller's value untouched.
    if (!end || *end != L'\0') return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseBool(const std::wstring& text, bool& value) {
    std::wstring t = Lower(Trim(text));
    if (t == L"true" || t == L"1" || t == L"yes") return value = true, true;
    if (t == L"false" || t == L"0" || t == L"no") return value = false, true;
    return false;
}

bool ParseInts(const std::wstring& text, std::vector<int>& values) {
    // A failure part way leaves the numbers read so far in the list, so use it only when the
    // result is true.
    values.clear();
    for (const auto& part : Split(text, L',')) {
        int v = 0;
        if (!ParseInt(part, v)) return false;
        values.push_back(v);
    }
    return true;
}

bool ParseInsets(const std::wstring& text, Insets& insets) {
    std::vector<int> v;
    if (!ParseInts(text, v)) return false;
    if (v.size() == 1) insets = {v[0], v[0], v[0], v[0]};
    else if (v.size() == 4) insets = {v[0], v[1], v[2], v[3]};
    else return false;
    return true;
}

bool ParseSize(const std::wstring& text, SIZE& size) {
    std::vector<int> v;
    if (!ParseInts(text, v) || v.size() != 2) return false;
    size = {v[0], v[1]};
    return true;
}

bool ParseRect(const std::wstring& text, RECT& rect) {
    std::vector<int> v;
    if (!ParseInts(text, v) || v.size() != 4) return false;
    rect = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseColor(const std::wstring& text, Argb& color) {
    std::wstring t = Lower(Trim(text));
    if (!t.empty() && t[0] == L'#') {
        std::wstring hex = t.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return false;
        for (wchar_t c : hex)
            if (!iswxdigit(c)) return false;
        unsigned long v = wcstoul(hex.c_str(), nullptr, 16);
        // #336699 has no alpha digits and becomes 0xFF336699, fully opaque.
        color = hex.size() == 6 ? (0xFF000000u | static_cast<Argb>(v)) : static_cast<Argb>(v);
        return true;
    }
    if (t.rfind(L"rgb(", 0) == 0 && t.back() == L')') {
        std::vector<int> v;
        // The 5 counts the four characters of "rgb(" and the closing bracket. A fourth number is
        // the alpha, which comes last here but first in the # form.
        if (!ParseInts(t.substr(4, t.size() - 5), v) || (v.size() != 3 && v.size() != 4)) return false;
        for (int c : v)
            if (c < 0 || c > 255) return false;
        unsigned a = v.size() == 4 ? v[3] : 255;
        color = (a << 24) | (v[0] << 16) | (v[1] << 8) | v[2];
        return true;
    }
    return false;
}

bool ParseImageRef(const std::wstring& text, std::wstring& name, RECT& source, bool& hasSource) {
    std::wstring t = Trim(text);
    hasSource = false;
    if (t.find(L'=') == std::wstring::npos || t.find(L'\'') == std::wstring::npos) {
        name = t;
        return true;
    }
    name.clear();
    size_t at = 0;
    // For file='A' source='0,0,16,16' the first pass reads the key file with value A and leaves
    // `at` on the space behind the quote; the second trims that space off the key and reads the
    // rectangle.
    while (at < t.size()) {
        size_t eq = t.find(L'=', at);
        if (eq == std::wstring::npos) break;
        std::wstring key = Lower(Trim(t.substr(at, eq - at)));
        size_t open = t.find(L'\'', eq);
        if (open == std::wstring::npos) return false;
        size_t close = t.find(L'\'', open + 1);
        if (close == std::wstring::npos) return false;
        std::wstring value = t.substr(open + 1, close - open - 1);
        if (key == L"file") name = value;
        else if (key == L"source") {
            if (!ParseRect(value, source) || source.right <= source.left || source.bottom <= source.top) return false;
            hasSource = true;
        } else {
            return false;
        }
        at = close + 1;
    }
    return !name.empty();
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }
// Null equals nothing, not even another null.
bool EqualsNoCase(const wchar_t* a, const wchar_t* b) { return a && b && _wcsicmp(a, b) == 0; }

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

bool ParseGravity(const std::wstring& text, unsigned& gravity) {
    // "left" and "top" are the zero state and set no bit, so "left,bottom" gives GravityBottom
    // alone.
    gravity = 0;
    for (const auto& word : Split(Lower(text), L',')) {
        if (word == L"center") gravity |= GravityHCenter | GravityVCenter;
        else if (word == L"hcenter") gravity |= GravityHCenter;
        else if (word == L"vcenter") gravity |= GravityVCenter;
        else if (word == L"right") gravity |= GravityRight;
        else if (word == L"bottom") gravity |= GravityBottom;
        else if (word != L"left" && word != L"top") return false;
    }
    return true;
}

bool ParseTextAlign(const std::wstring& text, unsigned& format, bool vertical) {
    std::wstring t = Lower(Trim(text));
    if (!vertical) {
        // Only the bits of this axis are cleared, and before the word is checked: a refused word
        // leaves them cleared, so pass a copy when the old value matters.
        format &= ~(DT_CENTER | DT_RIGHT);
        if (t == L"center") format |= DT_CENTER;
        else if (t == L"right") format |= DT_RIGHT;
        else if (t != L"left") return false;
    } else {
        format &= ~(DT_VCENTER | DT_BOTTOM);
        if (t == L"vcenter" || t == L"center") format |= DT_VCENTER;
        else if (t == L"bottom") format |= DT_BOTTOM;
        else if (t != L"top") return false;
    }
    return true;
}

}  // namespace QnUi
