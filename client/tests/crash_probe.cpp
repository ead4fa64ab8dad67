// Installs the client's crash-dump filter and then crashes on purpose, so a test can look
// for the dump beside this program and for exit code 0.
#include <windows.h>

#include "client/CrashDump.h"

int main() {
    InstallCrashDumpFilter();
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    return 3;  // not reached
}
