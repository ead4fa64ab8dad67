// Starting a program with its window hidden, the one way every program of the system does it:
// no handle inheritance, the caller's environment, the process and thread handles owned.
// Callers say how the program is named (application path and/or command line) and where it
// runs; quoting and length limits stay with them, since each has its own.
#pragma once

#include <windows.h>

#include <string>

#include "common/UniqueHandle.h"

// How a started program ended, as far as a bounded wait could tell. `NotStarted` carries the
// start's error code; `Exited` the program's exit code, so "exited with 0" and "never ran"
// stay apart.
struct ProcessEnd {
    enum Kind { NotStarted, Exited, StillRunning } kind;
    DWORD code;  // NotStarted: the system error; Exited: the exit code; StillRunning: STILL_ACTIVE

    bool ExitedWith(DWORD exitCode) const { return kind == Exited && code == exitCode; }
};

struct HiddenStart {
    std::wstring commandLine;             // handed over as is (a writable copy is made)
    const wchar_t* application = nullptr;  // full path, or null: the command line's first token
    const wchar_t* folder = nullptr;       // working folder, or null: the caller's
};

class HiddenProcess {
public:
    // Starts the program. Never throws; a failure is kept with its error code.
    static HiddenProcess Start(const HiddenStart& start);
    // A start refused before the system was asked (for example a command line too long).
    static HiddenProcess Refused(DWORD error);

    HiddenProcess(HiddenProcess&&) noexcept = default;
    HiddenProcess& operator=(HiddenProcess&&) noexcept = default;

    bool Started() const { return process_.IsValid(); }
    DWORD StartError() const { return startError_; }
    DWORD ProcessId() const { return processId_; }
    HANDLE Process() const { return process_.Get(); }
    // Hands the process handle over (for a watcher that outlives this object).
    UniqueHandle TakeProcess() { return std::move(process_); }

    // Waits up to `timeoutMs` for the end. NotStarted when there is no process.
    ProcessEnd Wait(DWORD timeoutMs) const;

private:
    HiddenProcess() = default;

    UniqueHandle process_;
    UniqueHandle thread_;
    DWORD processId_ = 0;
    DWORD startError_ = 0;
};
