// Unpacks a zip archive into a folder, entry by entry, stopping at the first entry that
// cannot be written. Entries before it stay in place.
#pragma once

#include <windows.h>

#include <string>

// Entry names are UTF-8 when the entry's flag bit 11 is set, otherwise code page 936 whatever
// the system's code page (a name not valid in its encoding is refused with
// ERROR_NO_UNICODE_TRANSLATION); "/" and "\" both separate folders; a name ending in a separator is a folder.
// Files are created anew and carry the entry's date and time (local time) as their
// creation, last-access and last-write times (a stored date that is no valid time leaves
// the times of writing). On failure the last error tells why: the system's reason where
// it gave one, else ERROR_BAD_FORMAT, ERROR_INVALID_DATA, ERROR_CRC, ERROR_INVALID_NAME or
// ERROR_FILENAME_EXCED_RANGE.
bool ExtractArchive(const std::wstring& archivePath, const std::wstring& destination);
// The same from an archive file already open for reading; the handle stays open and its
// file pointer moves.
bool ExtractArchive(HANDLE archive, const std::wstring& destination);
