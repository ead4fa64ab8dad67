// Writes test archives with minizip's writer: raw entry names (any bytes, either
// separator), chosen dates, the UTF-8 flag on request, and entries with a wrong checksum.
#pragma once

#include <string>

struct EntryDate {
    int year = 2020, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class ZipBuilder {
public:
    explicit ZipBuilder(const std::wstring& path);
    ~ZipBuilder();
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;

    bool IsOpen() const { return zip_ != nullptr; }
    // `rawName` is stored byte for byte; `utf8Flag` sets general-purpose bit 11.
    bool AddFile(const std::string& rawName, const std::string& data, EntryDate date = {}, bool utf8Flag = false);
    bool AddFolder(const std::string& rawName);
    // Stored entry whose recorded checksum does not match its data.
    bool AddFileWithWrongCrc(const std::string& rawName, const std::string& data);
    bool Close();

private:
    void* zip_ = nullptr;
};
