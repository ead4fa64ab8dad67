#include "plugin/netmaint/RunCommand.h"

#include <vector>

#include "common/UniqueHandle.h"
#include "plugin/log/DebugLog.h"

std::wstring SystemProgramPath(const wchar_t* fileName) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return fileName;
    return std::wstring(system) + L"\\" + fileName;
}

DWORD RunCommand(const std::wstring& program, const std::wstring& arguments, bool wait) {
    // The program quoted, so a path with spaces names that program and nothing else.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        WriteDebugLog(L"命令启动失败 %s (%d)", commandLine.c_str(), static_cast<int>(GetLastError()));
        return 0;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    if (!wait) return 0;
    if (WaitForSingleObject(process.Get(), RunCommandWaitMs) != WAIT_OBJECT_0)
        WriteDebugLog(L"命令执行超时 %s", commandLine.c_str());
    DWORD exitCode = 0;
    GetExitCodeProcess(process.Get(), &exitCode);
    return exitCode;
}
