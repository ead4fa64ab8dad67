/*
 * Turns one CreateProcessW call into an object that either owns the started program's handles or
 * carries the error code of the failed start. Start and Refused fill that object, and Wait reads
 * either outcome back as a ProcessEnd.
 */
#include "common/HiddenProcess.h"

#include <vector>

HiddenProcess HiddenProcess::Start(const HiddenStart& start) {
    // CreateProcessW may write into the command line: it gets a copy of its own.
    std::vector<wchar_t> commandLine(start.commandLine.begin(), start.commandLine.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    HiddenProcess started;
    if (!CreateProcessW(start.application, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, start.folder,
                        &startup, &info)) {
        started.startError_ = GetLastError();
        return started;
    }
    started.process_.Reset(info.hProcess);
    started.thread_.Reset(info.hThread);
    started.processId_ = info.dwProcessId;
    return started;
}

HiddenProcess HiddenProcess::Refused(DWORD error) {
    HiddenProcess refused;
    refused.startError_ = error;
    return refused;
}

// A timeout, a failed wait and an unreadable exit code all give StillRunning. The exit code is
// asked for only once the handle is signalled, because a program still running would report
// STILL_ACTIVE as its code.
ProcessEnd HiddenProcess::Wait(DWORD timeoutMs) const {
    if (!process_) return {ProcessEnd::NotStarted, startError_};
    if (WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return {ProcessEnd::StillRunning, STILL_ACTIVE};
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process_.Get(), &exitCode)) return {ProcessEnd::StillRunning, STILL_ACTIVE};
    return {ProcessEnd::Exited, exitCode};
}
