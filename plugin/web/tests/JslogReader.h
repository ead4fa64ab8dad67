// Reads back this test program's debug log ("jslog" beside the executable), unscrambled.
#pragma once

#include <string>

// The whole log in the ANSI code page, with every byte but CR and LF unscrambled. `folder`
// (with its trailing separator): the log of a program there; "": this test program's.
std::string ReadJslog(const std::wstring& folder = L"");
// True when the log holds `line` (converted to the ANSI code page).
bool JslogContains(const std::wstring& line, const std::wstring& folder = L"");
// Number of occurrences of `text` in the log.
size_t JslogCount(const std::wstring& text, const std::wstring& folder = L"");
