// Entry names of the payload are untrusted paths: they must stay inside the install folder.
#pragma once

#include <string>
#include <string_view>

// False for a name that is absolute, has a drive letter or UNC prefix, climbs with "..",
// names a device (CON, NUL, COM1, ...) or an alternate data stream. Both "/" and "\"
// count as separators.
bool IsSafeEntryName(std::wstring_view name);

// Whether `path`, resolved as the system resolves it, lies inside `folder` (which ends in
// a separator).
bool IsInsideFolder(const std::wstring& folder, const std::wstring& path);
