// What an archive holds and what a folder holds, in one form, so tests can compare an
// installed tree with its payload.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>

// Relative paths with "\" separators; folders end in "\".
struct TreeContent {
    std::set<std::wstring> folders;
    std::map<std::wstring, std::string> files;
};

// The tree an archive describes once extracted: its files, its folder entries and the
// folders their names imply. Names are decoded as the launcher decodes them.
bool ReadArchiveTree(const std::wstring& archivePath, TreeContent& tree);
TreeContent ReadFolderTree(const std::wstring& folder);

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// Creation, last-access and last-write times of a file as local SYSTEMTIMEs.
bool LocalFileTimes(const std::wstring& path, SYSTEMTIME& created, SYSTEMTIME& accessed, SYSTEMTIME& written);
