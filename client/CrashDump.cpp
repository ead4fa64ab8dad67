#include "client/CrashDump.h"

#include <dbghelp.h>

#include <cstdio>
#include <ctime>

#include "common/UniqueHandle.h"

namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

CRITICAL_SECTION g_dumpLock;

[[noreturn]] void EndProcess() {
    // No exit routines: the state of the crashed process cannot be trusted.
    TerminateProcess(GetCurrentProcess(), 0);
    for (;;) Sleep(INFINITE);
}

HANDLE OpenAdjustableToken() {
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &token)) return token;
    if (GetLastError() == ERROR_NO_TOKEN &&
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return token;
    }
    return nullptr;
}

}  // namespace

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exception) {
    UniqueHandle token(OpenAdjustableToken());
    if (!token) return EXCEPTION_CONTINUE_SEARCH;

    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t* name = wcsrchr(program, L'\\');
    name = name ? name + 1 : program;
    wchar_t folder[MAX_PATH] = {};
    lstrcpynW(folder, program, static_cast<int>(name - program) + 1);

    wchar_t dbghelpPath[MAX_PATH] = {};
    _snwprintf(dbghelpPath, MAX_PATH - 1, L"%sDBGHELP.DLL", folder);
    UniqueModule dbghelp(LoadLibraryW(dbghelpPath));
    if (!dbghelp) dbghelp.Reset(LoadLibraryW(L"DBGHELP.DLL"));
    if (!dbghelp) EndProcess();
    const auto writeDump =
        reinterpret_cast<MiniDumpWriteDumpFn>(reinterpret_cast<void*>(GetProcAddress(dbghelp.Get(), "MiniDumpWriteDump")));
    if (!writeDump) EndProcess();

    wchar_t dumpPath[MAX_PATH * 2] = {};
    _snwprintf(dumpPath, MAX_PATH * 2 - 1, L"%s%s.%ld.dmp", folder, name, static_cast<long>(time(nullptr)));
    UniqueFile file(CreateFileW(dumpPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) EndProcess();

    TOKEN_PRIVILEGES debug{};
    debug.PrivilegeCount = 1;
    debug.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous{};
    DWORD previousSize = sizeof(previous);
    const bool adjusted = LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &debug.Privileges[0].Luid) &&
                          AdjustTokenPrivileges(token.Get(), FALSE, &debug, sizeof(previous), &previous, &previousSize);

    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = GetCurrentThreadId();
    info.ExceptionPointers = exception;
    info.ClientPointers = FALSE;
    EnterCriticalSection(&g_dumpLock);
    writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal, &info, nullptr, nullptr);
    LeaveCriticalSection(&g_dumpLock);

    if (adjusted) AdjustTokenPrivileges(token.Get(), FALSE, &previous, 0, nullptr, nullptr);
    file.Reset();
    EndProcess();
}

void InstallCrashDumpFilter() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    InitializeCriticalSection(&g_dumpLock);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(WriteCrashDump);
}
