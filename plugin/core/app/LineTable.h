// The six regional lines: ids 10001 to 10006 with their names and line-panel skins.
#pragma once

#include <string>

struct LineEntry {
    int id;
    const wchar_t* name;
    const wchar_t* radioSkin;
};

inline constexpr LineEntry LineNames[] = {
    {10001, L"全网线路", L"skin_radio_qw"}, {10002, L"欧洲线路", L"skin_radio_oz"},
    {10003, L"亚洲线路", L"skin_radio_yz"}, {10004, L"澳洲线路", L"skin_radio_az"},
    {10005, L"南美线路", L"skin_radio_nm"}, {10006, L"北美线路", L"skin_radio_bm"},
};

inline constexpr wchar_t CurrentLinePrefix[] = L"当前线路： ";

bool IsKnownLine(int id);
// "" for an id outside the table.
std::wstring LineName(int id);
