/*
 * Gives bridge tests a process where the bridge has not been loaded before, and collects what it
 * reports. LoadBridge marks the process as used; from then on SetUp runs the current test in a
 * child process and skips it here. The two callbacks store their reports through Add in one list
 * under a mutex, where tests read them with Reports::All or wait with WaitForCount.
 */
#include "sdkbridge/tests/BridgeHarness.h"

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"

#include <condition_variable>
#include <mutex>

namespace {

// The build tree as Wine sees it: the root of the Unix file system is drive Z:.
std::wstring FromBuildTree(const char* unixPath) {
    // For example, "/build/out" becomes "Z:\build\out".
    std::wstring path = L"Z:" + AnsiToWide(unixPath);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

std::mutex reportMutex;
std::condition_variable reportAdded;
std::vector<Report> reports;

void Add(int callback, int32_t kind, int32_t code, const wchar_t* message, void* context) {
    std::lock_guard lock(reportMutex);
    // The message is valid only during the callback, so its text is copied. The separate flag
    // keeps a null message distinct from an empty one.
    reports.push_back({callback, kind, code, message != nullptr, message ? message : L"", context,
                       GetCurrentThreadId()});
    reportAdded.notify_all();
}

// Never reset, because the bridge keeps its vendor binding and session state for the life of the
// process.
bool bridgeUsedHere = false;

// Runs the current test alone in a child process; true when it passed there.
bool PassesInChild() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The filter names exactly one test. In the child bridgeUsedHere starts out false, so the test
    // runs there directly and starts no further process.
    std::wstring commandLine = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" +
                               AnsiToWide(info->test_suite_name()) + L"." + AnsiToWide(info->name());
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to the command line, so it gets the string's own modifiable buffer.
    if (!CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    // A child still running after two minutes is ended and counts as failed.
    if (WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        return false;
    }
    // Starting from 1 makes an unreadable exit code count as a failure.
    DWORD code = 1;
    GetExitCodeProcess(process.Get(), &code);
    return code == 0;
}

}  // namespace

std::wstring BridgePath() { return FromBuildTree(PACEKIT_PATH); }
std::wstring ShortWaitBridgePath() { return FromBuildTree(PACEKIT_SHORTWAIT_PATH); }
std::wstring VendorFolder() { return FromBuildTree(VENDOR_DIR); }
std::wstring IncompleteVendorFolder() { return FromBuildTree(VENDOR_INCOMPLETE_DIR); }
std::wstring BesideFolder() { return FromBuildTree(BESIDE_DIR); }

// Replaces the folder set by an earlier call.
void PutOnSearchPath(const wchar_t* folder) { SetDllDirectoryW(folder); }
bool VendorLoaded() { return GetModuleHandleW(L"interface_layer.dll") != nullptr; }

void __cdecl FirstCallback(int32_t kind, int32_t code, const wchar_t* message, void* context) {
    Add(1, kind, code, message, context);
}

void __cdecl SecondCallback(int32_t kind, int32_t code, const wchar_t* message, void* context) {
    Add(2, kind, code, message, context);
}

namespace Reports {

std::vector<Report> All() {
    std::lock_guard lock(reportMutex);
    return reports;
}

void Clear() {
    std::lock_guard lock(reportMutex);
    reports.clear();
}

bool WaitForCount(size_t count, DWORD timeoutMs) {
    std::unique_lock lock(reportMutex);
    // The count is tested before sleeping, so reports that came earlier also satisfy the wait;
    // false means the time ran out first.
    return reportAdded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [count] { return reports.size() >= count; });
}

}  // namespace Reports

void BridgeTest::SetUp() {
    if (bridgeUsedHere) {
        ASSERT_TRUE(PassesInChild()) << "the test failed in its own process";
        GTEST_SKIP() << "passed in a process of its own";
    }
}

void BridgeTest::LoadBridge(const std::wstring& path) {
    // Set before loading, so a failed load also sends later tests to a child process.
    bridgeUsedHere = true;
    bridge = LoadLibraryW(path.c_str());
    ASSERT_NE(bridge, nullptr) << "cannot load the bridge, error " << GetLastError();
    init = reinterpret_cast<PaceKitInitFunc>(reinterpret_cast<void*>(GetProcAddress(bridge, PACEKIT_INIT_NAME)));
    ASSERT_NE(init, nullptr);
    // PaceKitInit reads the size first and fills nothing if it is 8 or less; with 24 it copies the
    // 16 bytes of the four pointers.
    table.size = sizeof(table);
    init(&table);
    ASSERT_NE(table.SdkLogin, nullptr);
}
