// The market program in the client's folder replaced, for one test, by the command-line
// recorder: a start leaves "<market>.cmdline" with the command line it got.
#pragma once

#include <windows.h>

#include <string>

#include "client/ClientFolder.h"
#include "tests/support/TestPaths.h"

class PlantedMarket {
public:
    PlantedMarket() {
        DeleteFileW(Record().c_str());
        planted_ = CopyFileW((TestExeFolder() + L"client_cmdline_recorder.exe").c_str(), path.c_str(), FALSE) != 0;
    }
    ~PlantedMarket() {
        for (int i = 0; i < 50 && !DeleteFileW(path.c_str()); ++i) Sleep(100);  // a started copy may still run
        DeleteFileW(Record().c_str());
    }
    PlantedMarket(const PlantedMarket&) = delete;
    PlantedMarket& operator=(const PlantedMarket&) = delete;

    bool Planted() const { return planted_; }
    bool Started() const { return GetFileAttributesW(Record().c_str()) != INVALID_FILE_ATTRIBUTES; }
    // The command line of the start, waited for up to 5 s; empty when none came.
    std::wstring CommandLine() const {
        for (int i = 0; i < 100 && !Started(); ++i) Sleep(50);
        Sleep(100);  // the recorder may still be writing
        std::string bytes = ReadFileBytes(Record());
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }

    const std::wstring path = GetClientFolderW() + L"Marlo集市.exe";

private:
    std::wstring Record() const { return path + L".cmdline"; }
    bool planted_ = false;
};
