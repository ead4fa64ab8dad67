// A zip archive read from memory with minizip; entries are found by name without regard
// to case, with "/" and "\" alike. Entry names are UTF-8 when the entry says so and the
// code page 936 otherwise, whatever the system's code page (common/TextConvert.h); an entry
// whose name is not valid in its encoding is left out.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace QnUi {

std::wstring NormalizeEntryName(std::wstring name);

class ZipArchive {
public:
    ~ZipArchive();
    static std::unique_ptr<ZipArchive> Open(std::string bytes, std::wstring& error);
    bool Read(const std::wstring& name, std::string& bytes);
    bool Contains(const std::wstring& name) const { return entries_.count(NormalizeEntryName(name)) != 0; }
    size_t EntryCount() const { return entries_.size(); }

private:
    ZipArchive() = default;
    struct Position {
        unsigned long long posInDir;
        unsigned long long numFile;
        unsigned long long size;
    };
    std::string bytes_;
    void* unz_ = nullptr;
    void* stream_ = nullptr;
    std::map<std::wstring, Position> entries_;
    std::mutex mutex_;
};

std::wstring NormalizeEntryName(std::wstring name);

}  // namespace QnUi
