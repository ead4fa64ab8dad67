// Unpacks a zip archive into a folder, entry by entry, stopping at the first entry that
// cannot be written. Entries before it stay in place.
#pragma once

#include <string>

// Entry names are UTF-8 when the entry's flag bit 11 is set, otherwise in the ANSI code
// page; "/" and "\" both separate folders; a name ending in a separator is a folder.
// Files are created anew and carry the entry's date and time (local time) as their
// creation, last-access and last-write times. On failure the last error tells why.
bool ExtractArchive(const std::wstring& archivePath, const std::wstring& destination);
