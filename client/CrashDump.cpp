#include "client/CrashDump.h"

#include <dbghelp.h>

#include <cstdio>
#include <ctime>

#include "common/UniqueHandle.h"
#include "common/Worker.h"

namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// The failing thread hands its exception to a writer thread started in advance: it may
// have no stack left (a stack overflow) and may hold the loader lock, so it neither loads a
// library nor writes the dump itself.
struct DumpRequest {
    DWORD threadId;
    EXCEPTION_POINTERS* exception;
};

constexpr DWORD WriterStackSize = 256 * 1024;
// A normal minidump takes moments. Longer, the writer is stuck on a lock that the failing
// thread holds (the heap's, say), and the process ends without a dump.
constexpr DWORD DumpWaitLimitMs = 60000;

INIT_ONCE g_writerOnce = INIT_ONCE_STATIC_INIT;
HANDLE g_requested = nullptr;  // auto-reset: a request is in g_request
HANDLE g_declined = nullptr;   // manual-reset: no dump; the system's handling goes on
volatile LONG g_writerId = 0;  // set by the writer first thing
volatile LONG g_claimed = 0;   // the first failing thread's request is the one written
DumpRequest g_request{};
MiniDumpWriteDumpFn g_writeDump = nullptr;

[[noreturn]] void EndProcess() {
    // No exit routines: the state of the crashed process cannot be trusted.
    TerminateProcess(GetCurrentProcess(), 0);
    for (;;) Sleep(INFINITE);
}

// "<folder><program>", split after the last separator.
void ProgramPath(wchar_t (&folder)[MAX_PATH], wchar_t (&name)[MAX_PATH]) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const wchar_t* last = wcsrchr(program, L'\\');
    const wchar_t* file = last ? last + 1 : program;
    lstrcpynW(folder, program, static_cast<int>(file - program) + 1);
    lstrcpynW(name, file, MAX_PATH);
}

// DBGHELP.DLL from the program's folder, else by the normal search; kept for the process.
void LoadDumpWriter() {
    wchar_t folder[MAX_PATH], name[MAX_PATH];
    ProgramPath(folder, name);
    wchar_t dbghelpPath[MAX_PATH] = {};
    _snwprintf(dbghelpPath, MAX_PATH - 1, L"%sDBGHELP.DLL", folder);
    HMODULE dbghelp = LoadLibraryW(dbghelpPath);
    if (!dbghelp) dbghelp = LoadLibraryW(L"DBGHELP.DLL");
    if (!dbghelp) return;
    g_writeDump =
        reinterpret_cast<MiniDumpWriteDumpFn>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
}

// The failing thread's token, or the process token when the thread has none.
HANDLE OpenAdjustableToken(DWORD threadId) {
    HANDLE token = nullptr;
    UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId));
    if (thread && OpenThreadToken(thread.Get(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE, &token)) return token;
    if ((!thread || GetLastError() == ERROR_NO_TOKEN) &&
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return token;
    }
    return nullptr;
}

// Writes the dump for the request and ends the process, or returns when the system's own
// handling should go on.
void WriteRequestedDump(const DumpRequest& request) {
    UniqueHandle token(OpenAdjustableToken(request.threadId));
    if (!token) return;
    if (!g_writeDump) EndProcess();

    wchar_t folder[MAX_PATH], name[MAX_PATH];
    ProgramPath(folder, name);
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
    info.ThreadId = request.threadId;
    info.ExceptionPointers = request.exception;
    info.ClientPointers = FALSE;
    g_writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(), MiniDumpNormal, &info, nullptr, nullptr);

    if (adjusted) AdjustTokenPrivileges(token.Get(), FALSE, &previous, 0, nullptr, nullptr);
    file.Reset();
    EndProcess();
}

void DumpWriter() {
    InterlockedExchange(&g_writerId, static_cast<LONG>(GetCurrentThreadId()));
    LoadDumpWriter();
    WaitForSingleObject(g_requested, INFINITE);
    WriteRequestedDump(g_request);
    SetEvent(g_declined);
}

BOOL CALLBACK StartDumpWriter(INIT_ONCE*, void*, void**) {
    g_requested = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_declined = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_requested || !g_declined) return FALSE;
    // The writer lives as long as the process: a crash may come during the exit routines, so
    // its Worker is never destroyed (and so never joined).
    static auto* writer = new Worker<>(L"crash dump writer");
    return writer->Start(nullptr, nullptr, [](Worker<>::Context&) { DumpWriter(); }, WriterStackSize) ? TRUE : FALSE;
}

bool DumpWriterReady() { return InitOnceExecuteOnce(&g_writerOnce, StartDumpWriter, nullptr, nullptr) != FALSE; }

}  // namespace

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exception) {
    // Normally started at installation; started here only if the filter is called without.
    if (!DumpWriterReady()) EndProcess();
    if (static_cast<LONG>(GetCurrentThreadId()) == g_writerId) EndProcess();  // the writer itself failed
    // The first failing thread is dumped; others wait with it for the end.
    if (InterlockedCompareExchange(&g_claimed, 1, 0) == 0) {
        g_request.threadId = GetCurrentThreadId();
        g_request.exception = exception;
        SetEvent(g_requested);
    }
    if (WaitForSingleObject(g_declined, DumpWaitLimitMs) != WAIT_OBJECT_0) EndProcess();
    return EXCEPTION_CONTINUE_SEARCH;
}

void InstallCrashDumpFilter() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    DumpWriterReady();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(WriteCrashDump);
}
