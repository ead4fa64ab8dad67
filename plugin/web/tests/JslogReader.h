// Reads back this test program's debug log ("jslog" beside the executable), unscrambled.
#pragma once

#include <string>

// The whole log in the ANSI code page, with every byte but CR and LF unscrambled.
std::string ReadJslog();
// True when the log holds `line` (converted to the ANSI code page).
bool JslogContains(const std::wstring& line);
// Number of occurrences of `text` in the log.
size_t JslogCount(const std::wstring& text);
