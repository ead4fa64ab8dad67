// The folder of the running client program, the base of "ver.ini" and of the files the
// client ships with.
#pragma once

#include <string>

// Full path of the running program without its file name, with a trailing backslash, as
// the wide module-path function gives it. Computed once (first call on the main thread at
// start-up, before any worker exists) and kept for the process.
const std::wstring& GetClientFolderW();

// The same folder as narrow text (code page 936, for log lines; never for a file name).
// Its first call computes the wide form too.
const std::string& GetClientFolder();
