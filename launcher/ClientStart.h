// Starts the installed client with the launcher's own arguments, without waiting for it.
#pragma once

#include <string>

// The command line is the client's path in double quotes (the install folder holds a
// space), one space and `arguments` as received. Writes the success or failure line.
bool StartClient(const std::wstring& installFolder, const std::wstring& arguments);

std::wstring ClientCommandLine(const std::wstring& installFolder, const std::wstring& arguments);
