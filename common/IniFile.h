// Keys of an ini file ("ver.ini", "config.ini") read and written by this system itself, so
// that the file's narrow text is code page 936 on every system (the profile functions of
// the system would store it in the system's ANSI code page). The file is reached by its
// UTF-16 path. A write reads the whole file, changes one key and writes the whole file back
// in the layout the profile functions gave it under Wine (the fixtures in tests/stored pin
// it byte for byte): every other key and section is kept, lines are
// stored trimmed as "name=value" with CR LF, blank lines are dropped, a new key goes to
// the end of its section and a new section to the end of the file; setting the value a
// key already has leaves the file untouched. Sections and keys are found without regard
// to case. A file that starts with a UTF-8 or a little-endian UTF-16 byte order mark keeps
// its encoding.
#pragma once

#include <string>
#include <string_view>

// The value, with one pair of enclosing quotes removed, or `fallback` when the key is
// absent; at most `capacity` - 1 characters, as a caller's buffer of that size would hold.
std::wstring ReadIniString(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                               std::wstring_view fallback, size_t capacity);
// The same in code page 936, at most `capacity` - 1 bytes (never half a character).
std::string ReadIniStringNarrow(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                                    std::string_view fallback, size_t capacity);
// The decimal number the value starts with (sign allowed, 0 without digits), or `fallback`
// when the key is absent or empty.
int ReadIniInt(const std::wstring& path, std::wstring_view section, std::wstring_view key, int fallback);

// Sets the key, creating the file, the section or the key as needed. False when the file
// could not be read or written (the system's error is kept).
bool WriteIniString(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value);
// The same for a narrow (code page 936) value.
bool WriteIniStringNarrow(const std::wstring& path, std::wstring_view section, std::wstring_view key,
                              std::string_view value);
