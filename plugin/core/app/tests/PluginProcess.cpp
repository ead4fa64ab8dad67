/*
 * Starts the program under test as a hidden child process, then follows it by process id for its
 * windows and by process handle for its end. StartPlugin fills the Plugin that the wait and end
 * functions work on, so it has to succeed first. The windows are found by polling the desktop's
 * top-level windows, since the child reports none itself.
 */
#include "PluginProcess.h"

#include "ProgramTestConfig.h"
#include "StandInClient.h"
#include "common/Contract.h"

bool StartPlugin(const std::wstring& arguments, Plugin& plugin, int accountPage) {
    // CreateProcessW may write into its command line buffer, so it gets a private copy.
    std::wstring commandLine = arguments;
    STARTUPINFOW startup{sizeof(startup)};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    // The child inherits this process's environment as it is at the start.
    SetEnvironmentVariableW(L"MARLO_TEST_ACCOUNT_PAGE", accountPage ? std::to_wstring(accountPage).c_str() : nullptr);
    const BOOL started =
        CreateProcessW(PLUGIN_PROGRAM, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    // Cleared even when the start failed, so that no later child inherits the page.
    SetEnvironmentVariableW(L"MARLO_TEST_ACCOUNT_PAGE", nullptr);
    if (!started) return false;
    UniqueHandle thread(info.hThread);
    plugin.process.Reset(info.hProcess);
    plugin.processId = info.dwProcessId;
    return true;
}

namespace {

HWND FindWindowOfProcess(DWORD processId, const wchar_t* className, const wchar_t* title) {
    HWND found = nullptr;
    // Passing the last hit back resumes the search behind it, so another process's window with the
    // same title is stepped over.
    while ((found = FindWindowExW(nullptr, found, className, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == processId) return found;
    }
    return nullptr;
}

}  // namespace

HWND FindPluginWindow(DWORD processId) { return FindWindowOfProcess(processId, nullptr, PluginMainWindowTitleW); }

HWND FindWindowOfClass(DWORD processId, const wchar_t* className) {
    return FindWindowOfProcess(processId, className, nullptr);
}

bool WaitForMainWindow(Plugin& plugin, DWORD timeoutMs) {
    return PumpUntil([&] { return (plugin.mainWindow = FindPluginWindow(plugin.processId)) != nullptr; }, timeoutMs);
}

DWORD WaitForExit(Plugin& plugin, DWORD timeoutMs) {
    PumpUntil([&] { return WaitForSingleObject(plugin.process.Get(), 0) == WAIT_OBJECT_0; }, timeoutMs);
    // Stays in place if the exit code cannot be read.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(plugin.process.Get(), &code);
    return code;
}

void EndPlugin(Plugin& plugin) {
    if (plugin.process && WaitForSingleObject(plugin.process.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(plugin.process.Get(), 99);
        WaitForSingleObject(plugin.process.Get(), 5000);
    }
}

std::wstring PluginFolder() {
    std::wstring path = PLUGIN_PROGRAM;
    // Without a backslash, rfind gives npos, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.rfind(L'\\') + 1);
}
