// Logs from several workers while its main thread returns, so the process ends with the
// workers still writing. An object made before the first log line logs from its destructor,
// as the program's own exit work does; a test reads the "jslog" that a copy of it leaves.
#include <windows.h>

#include <thread>

#include "plugin/log/DebugLog.h"

namespace {

struct ExitWork {
    ~ExitWork() {
        WriteDebugLog(L"[Probe] exit work");
        Sleep(20);  // the workers go on meanwhile
    }
};

ExitWork exitWork;

}  // namespace

int main() {
    for (int t = 0; t < 4; ++t) {
        std::thread([t] {
            for (int i = 0;; ++i) WriteDebugLog(L"[Probe] worker %d entry %d", t, i);
        }).detach();
    }
    WriteDebugLog(L"[Probe] main");
    Sleep(50);
    return 0;
}
