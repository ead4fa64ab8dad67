// Installs the client's crash-dump filter and then crashes on purpose, so a test can look
// for the dump beside this program and for exit code 0. With the argument "overflow" it
// exhausts its stack instead of touching address 0; with "worker" a second thread crashes.
#include <windows.h>

#include <cwchar>

#include "client/CrashDump.h"

namespace {

// Each level keeps a page of its own alive, so the recursion cannot be folded away.
int Deeper(int depth) {
    if (depth < 0) return 0;  // never: the stack ends long before
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    page[sizeof(page) - 1] = static_cast<char>(depth);
    return Deeper(depth + 1) + page[0] + page[sizeof(page) - 1];
}

DWORD WINAPI CrashingWorker(void*) {
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    InstallCrashDumpFilter();
    const wchar_t* mode = argc > 1 ? argv[1] : L"";
    if (wcscmp(mode, L"overflow") == 0) return Deeper(0);
    if (wcscmp(mode, L"worker") == 0) {
        HANDLE worker = CreateThread(nullptr, 0, CrashingWorker, nullptr, 0, nullptr);
        WaitForSingleObject(worker, INFINITE);
        return 4;  // not reached
    }
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    return 3;  // not reached
}
