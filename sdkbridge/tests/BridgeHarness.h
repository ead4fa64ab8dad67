// What the bridge tests share: the built files, a loaded bridge with its table, the reports
// it made, and a fresh process for each test (the bridge's state is process-wide).
#pragma once

#include "sdkbridge/PaceKitApi.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

std::wstring BridgePath();           // the real PaceKit.dll
std::wstring ShortWaitBridgePath();  // the same code, giving up a stop wait after 2 s
std::wstring VendorFolder();         // holds the substitute interface_layer.dll
std::wstring IncompleteVendorFolder();  // holds one without SetChannelId
std::wstring BesideFolder();         // PaceKit.dll with interface_layer.dll next to it

// Puts `folder` on the DLL search path (null: takes it off again).
void PutOnSearchPath(const wchar_t* folder);
bool VendorLoaded();

struct Report {
    int callback;  // 1: FirstCallback, 2: SecondCallback
    int32_t kind;
    int32_t code;
    bool hasMessage;
    std::wstring message;
    void* context;
    DWORD threadId;
};

void __cdecl FirstCallback(int32_t kind, int32_t code, const wchar_t* message, void* context);
void __cdecl SecondCallback(int32_t kind, int32_t code, const wchar_t* message, void* context);

namespace Reports {
std::vector<Report> All();
void Clear();
bool WaitForCount(size_t count, DWORD timeoutMs = 5000);
}  // namespace Reports

// Loads a bridge by path and fills a whole table from it. A test that finds a bridge already
// used in this process (a run of the whole program by hand) runs itself in a child instead.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void LoadBridge(const std::wstring& path);

    HMODULE bridge = nullptr;
    PaceKitInitFunc init = nullptr;
    PaceKitFunctions table = {};
};
