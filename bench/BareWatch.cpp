// The floor of the client's idle time: the one look its game watch must make, alone. With
// --watch it reads the process list every 500 ms (NtQuerySystemInformation, the call the
// game watch makes) and does nothing with it; with --idle it only sleeps in the same rhythm,
// the floor of any running program under Wine. It runs until the driver ends it.
//
//   bare_watch --watch | --idle
#include <windows.h>
#include <winternl.h>

#include <cwchar>
#include <vector>

namespace {

using QuerySystemInformation = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
constexpr DWORD LookEveryMs = 500;
constexpr NTSTATUS InfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// Copies the list into `buffer` (grown when short); the number of processes in it.
int LookOnce(QuerySystemInformation query, std::vector<unsigned char>& buffer) {
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           InfoLengthMismatch)
        buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
    if (status < 0) return -1;
    int count = 0;
    for (size_t at = 0;;) {
        const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
        ++count;
        if (!p->NextEntryOffset) break;
        at += p->NextEntryOffset;
    }
    return count;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool watch = argc == 2 && std::wcscmp(argv[1], L"--watch") == 0;
    if (!watch && !(argc == 2 && std::wcscmp(argv[1], L"--idle") == 0)) return 2;
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 3;
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        if (watch && LookOnce(query, buffer) < 0) return 4;
        Sleep(LookEveryMs);
    }
}
