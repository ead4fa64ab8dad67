/*
 * Finds a process by its executable name, ends the first match, or runs a hidden command line
 * through HiddenProcess. KillProcessByName relies on FindProcessByName for the process id, while
 * RunHidden works apart from both and reduces its outcomes to a single DWORD.
 */
#include "common/ProcessUtils.h"

#include "common/DebugLog.h"
#include "common/HiddenProcess.h"
#include "common/UniqueHandle.h"

bool FindProcessByName(const wchar_t* exeName, PROCESSENTRY32W* found) {
    // A failed snapshot is INVALID_HANDLE_VALUE, as with CreateFileW, hence the same owner type.
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == 0) continue;
        // Ordinal: a linguistic comparison takes "ss" for "ß" and skips soft hyphens.
        if (CompareStringOrdinal(entry.szExeFile, -1, exeName, -1, TRUE) == CSTR_EQUAL) {
            if (found) *found = entry;
            return true;
        }
    }
    return false;
}

bool KillProcessByName(const wchar_t* exeName, UINT exitCode) {
    PROCESSENTRY32W entry{};
    if (!FindProcessByName(exeName, &entry)) return false;
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    return process && TerminateProcess(process.Get(), exitCode);
}

DWORD RunHidden(const std::wstring& program, const std::wstring& arguments, bool wait, DWORD waitMs) {
    std::wstring command = program + L" " + arguments;
    // Room is kept for the terminating null: 255 characters run, 256 are refused.
    if (command.size() >= RunHiddenCommandLimit) {
        DebugLog(L"[RunHidden] command line too long (%u characters), not run: %s\n",
                 static_cast<unsigned>(command.size()), command.c_str());
        return 0;
    }
    const HiddenProcess process = HiddenProcess::Start({command});
    if (!wait) return 0;
    // A start that failed reads as 0, as an end with 0 does: callers only look for codes.
    const ProcessEnd end = process.Wait(waitMs);
    // A timeout does not end the program; it runs on and STILL_ACTIVE is returned.
    return end.kind == ProcessEnd::NotStarted ? 0 : end.code;
}
