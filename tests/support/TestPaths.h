// Folders and files that tests create under the system's temporary folder.
#pragma once

#include <string>

// The folder of the running test executable, with a trailing backslash.
std::wstring TestExeFolder();

// A fresh, empty folder under %TEMP% named after `tag` and the process id; removed with
// everything in it when the object goes away.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return path_; }  // with a trailing backslash
    std::wstring File(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

bool RemoveTree(const std::wstring& folder);
std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
