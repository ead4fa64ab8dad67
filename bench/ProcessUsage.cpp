// Prints what the system says about running processes, one line per process whose program
// name matches one of the arguments (and one for itself with --self):
//   usage name="..." pid=N kernel_ms=K user_ms=U private_bytes=P pagefile_bytes=F working_set=W
//         committed_private=C
// With --self it reports itself too, before and after creating one window (the floor of any
// program under this system). kernel_ms and user_ms come from GetProcessTimes, private_bytes is PrivateUsage of
// GetProcessMemoryInfo (PagefileUsage where the system leaves it 0), committed_private the sum of the committed private regions that
// VirtualQueryEx walks. The benchmark driver reads two of these lines apart in time. After each
// usage line, one line per thread of that process with the stack it reserved (from its TEB):
//   stack pid=N tid=T low=0x... high=0x...
//   process_usage [--self] NAME...
// Exit code 0 when every name was found, 1 otherwise.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"

namespace {

double Ms(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<double>(v.QuadPart) / 10000.0;
}

unsigned long long CommittedPrivate(HANDLE process) {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (const char* at = nullptr; VirtualQueryEx(process, at, &info, sizeof(info)) == sizeof(info);) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// NtQueryInformationThread's basic information (winternl.h leaves it out).
struct ThreadBasicInformation {
    LONG exitStatus;
    void* tebBaseAddress;
    void* uniqueProcess;
    void* uniqueThread;
    ULONG_PTR affinityMask;
    LONG priority;
    LONG basePriority;
};
using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

// Each thread's stack reservation, read from its TEB: the top (NT_TIB StackBase, offset 4)
// and the bottom of the reservation (DeallocationStack, offset 0xE0C on 32-bit Windows).
void ReportStacks(HANDLE process, DWORD pid) {
    static const auto query =
        reinterpret_cast<QueryThread>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!query || !snapshot) return;
    THREADENTRY32 entry{sizeof(entry)};
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
        ThreadBasicInformation basic{};
        if (!thread || query(thread.Get(), 0, &basic, sizeof(basic), nullptr) != 0 || !basic.tebBaseAddress) continue;
        const char* teb = static_cast<const char*>(basic.tebBaseAddress);
        ULONG_PTR high = 0, low = 0;
        SIZE_T read = 0;
        if (!ReadProcessMemory(process, teb + 4, &high, sizeof(high), &read) ||
            !ReadProcessMemory(process, teb + 0xE0C, &low, sizeof(low), &read) || !low || high <= low)
            continue;
        std::printf("stack pid=%lu tid=%lu low=0x%lx high=0x%lx\n", pid, entry.th32ThreadID,
                    static_cast<unsigned long>(low), static_cast<unsigned long>(high));
    }
}

bool Report(const std::wstring& name, DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) {
        std::printf("usage name=\"%s\" pid=%lu error=%lu\n", WideToUtf8(name).c_str(), pid, GetLastError());
        return false;
    }
    FILETIME created, exited, kernel, user;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    if (!GetProcessTimes(process.Get(), &created, &exited, &kernel, &user) ||
        !GetProcessMemoryInfo(process.Get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory))) {
        std::printf("usage name=\"%s\" pid=%lu error=%lu\n", WideToUtf8(name).c_str(), pid, GetLastError());
        return false;
    }
    // Windows keeps PrivateUsage equal to PagefileUsage (both are the commit charge); Wine 8
    // fills only PagefileUsage (the anonymous resident memory of the Linux process).
    const SIZE_T privateUsage = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    std::printf("usage name=\"%s\" pid=%lu kernel_ms=%.1f user_ms=%.1f private_bytes=%lu pagefile_bytes=%lu working_set=%lu"
                " committed_private=%llu\n",
                WideToUtf8(name).c_str(), pid, Ms(kernel), Ms(user), static_cast<unsigned long>(privateUsage),
                static_cast<unsigned long>(memory.PagefileUsage), static_cast<unsigned long>(memory.WorkingSetSize),
                CommittedPrivate(process.Get()));
    ReportStacks(process.Get(), pid);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> names;
    bool self = false;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--self") self = true;
        else names.push_back(argv[i]);
    }
    if (names.empty() && !self) {
        std::fprintf(stderr, "usage: process_usage [--self] NAME...\n");
        return 2;
    }
    std::vector<bool> found(names.size(), false);
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot) {
        PROCESSENTRY32W entry{sizeof(entry)};
        for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
            for (size_t i = 0; i < names.size(); ++i)
                if (_wcsicmp(entry.szExeFile, names[i].c_str()) == 0) found[i] = Report(names[i], entry.th32ProcessID) || found[i];
    }
    if (self) {
        Report(L"(self)", GetCurrentProcessId());
        // The same after one window: the floor of a program with a user interface.
        HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        Report(L"(self with a window)", GetCurrentProcessId());
        if (window) DestroyWindow(window);
    }
    bool all = true;
    for (size_t i = 0; i < names.size(); ++i)
        if (!found[i]) {
            std::printf("usage name=\"%s\" missing\n", WideToUtf8(names[i]).c_str());
            all = false;
        }
    std::fflush(stdout);
    return all ? 0 : 1;
}
