// The folder of the running client program, the base of "ver.ini" and of the files the
// client ships with.
#pragma once

#include <string>

// Full path of the running program without its file name, with a trailing backslash, as
// the ANSI module-path function gives it. Computed once (first call on the main thread at
// start-up, before any worker exists) and kept for the process.
const std::string& GetClientFolder();

// The same folder converted with the ANSI code page.
const std::wstring& GetClientFolderW();
