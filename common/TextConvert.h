// Conversions between UTF-16, the system ANSI code page and UTF-8. Each converts the whole
// text with the system's code-page conversion and no special flags, so characters the
// target code page lacks take its default replacement. A conversion that fails gives "".
#pragma once

#include <string>
#include <string_view>

std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);
std::string Utf8ToAnsi(std::string_view utf8);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
std::string AnsiToUtf8(std::string_view ansi);
