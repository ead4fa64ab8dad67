// Conversions between UTF-16, the narrow texts of this system and UTF-8.
//
// The one rule for narrow text: every narrow text the programs store or send (the ini
// files, "jslog", query values and request texts, the narrow command line between the
// programs, archive entry names without the UTF-8 flag) is code page 936, the code page
// the narrow literals are compiled in (-fexec-charset=GBK). The system's ANSI code page is
// never used for them, so the bytes are the same on a system whose code page is 1252, 932
// or UTF-8 as on a Chinese one. "Ansi" in the names below means this code page 936.
// File system names never take a narrow form at all: paths are UTF-16 through the W
// functions. Only debugger lines may reach the system in its own code page (the system
// converts the wide ones for a reader on that machine).
//
// Each conversion converts the whole text with no special flags, so characters that code
// page 936 lacks take its default replacement. A conversion that fails gives "".
#pragma once

#include <string>
#include <string_view>

inline constexpr unsigned NarrowCodePage = 936;

std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);
std::string Utf8ToAnsi(std::string_view utf8);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
std::string AnsiToUtf8(std::string_view ansi);

// A zip entry name: UTF-8 when its UTF-8 flag (general purpose bit 11) is set, code page 936
// otherwise, whatever the system's code page. A name that is not valid in its encoding
// gives "" (the caller refuses the entry rather than create a file of another name).
inline constexpr unsigned ZipUtf8NameFlag = 0x800;
std::wstring ArchiveEntryNameToWide(std::string_view raw, unsigned long generalPurposeFlags);
