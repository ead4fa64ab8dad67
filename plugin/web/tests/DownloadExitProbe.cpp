// Started by the download tests: a worker is in the middle of a download while the process
// ends, and the download goes on, and finishes, after the exit-time destructors have run.
// Exit code 0 when the transfer's bookkeeping was still sound then:
//   1  bad arguments
//   3  a second download to the running target was not refused after the destructors
//   4  the worker's download failed          5  the worker did not finish in time
//   6  the target was not free again once the worker was done
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "common/TextConvert.h"
#include "plugin/web/HttpTransfer.h"

namespace {

std::string url, trustStore;
std::wstring target;
HANDLE workerDone = nullptr;
volatile LONG workerOk = 0;

// Registered before the web client's first use, so it runs after every exit-time destructor
// of the web client.
void AfterTheDestructors() {
    if (HttpTransfer(trustStore).Download(url, target, 20)) _exit(3);
    if (WaitForSingleObject(workerDone, 15000) != WAIT_OBJECT_0) _exit(5);
    if (!workerOk) _exit(4);
    if (!HttpTransfer(trustStore).Download(url + "&again=1", target, 20)) _exit(6);
    _exit(0);
}

}  // namespace

// download_exit_probe <url of a slow download> <target> <trust store>
int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 1;
    url = WideToAnsi(argv[1]);
    target = argv[2];
    trustStore = WideToAnsi(argv[3]);
    workerDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atexit(&AfterTheDestructors);
    InitHttpTransfer();
    std::thread([] {
        workerOk = HttpTransfer(trustStore).Download(url, target, 20) ? 1 : 0;
        SetEvent(workerDone);
    }).detach();
    // The worker claims its target at once; the server answers it only after a while.
    Sleep(500);
    return 0;  // exit while the worker's download runs
}
