/*
 * Builds one quoted command line, starts it hidden through HiddenProcess and, when asked, waits a
 * bounded time for the exit code; a failed start and a timeout each leave a line in the debug log.
 */
#include "plugin/netmaint/RunCommand.h"

#include "common/HiddenProcess.h"
#include "plugin/log/DebugLog.h"

std::wstring SystemProgramPath(const wchar_t* fileName) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // Length 0 means the call failed; a length of MAX_PATH or more means the buffer was too small
    // and holds no path. Both fall back to the bare file name.
    if (length == 0 || length >= MAX_PATH) return fileName;
    return std::wstring(system) + L"\\" + fileName;
}

DWORD RunCommand(const std::wstring& program, const std::wstring& arguments, bool wait) {
    // The program quoted, so a path with spaces names that program and nothing else.
    const std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    const HiddenProcess process = HiddenProcess::Start({commandLine});
    if (!process.Started()) {
        WriteDebugLog(L"命令启动失败 %s (%d)", commandLine.c_str(), static_cast<int>(process.StartError()));
        return 0;
    }
    if (!wait) return 0;
    const ProcessEnd end = process.Wait(RunCommandWaitMs);
    if (end.kind == ProcessEnd::StillRunning) WriteDebugLog(L"命令执行超时 %s", commandLine.c_str());
    return end.code;
}
