#include "plugin/core/app/ProcessStartWatcher.h"

#include "common/Contract.h"
#include "plugin/core/dialer/DialerContract.h"
#include "common/WorkerTop.h"
#include "common/TextConvert.h"
#include "plugin/ui/DebugLog.h"

ProcessStartWatcher::ProcessStartWatcher() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ProcessStartWatcher::~ProcessStartWatcher() { Stop(); }

void ProcessStartWatcher::Start(HWND mainWindow) {
    if (thread_) return;
    mainWindow_ = mainWindow;
    ResetEvent(stop_.Get());
    thread_.Reset(CreateThread(nullptr, 0, &ProcessStartWatcher::Thread, this, 0, nullptr));
}

void ProcessStartWatcher::Stop() {
    if (!thread_) return;
    SetEvent(stop_.Get());
    WaitForSingleObject(thread_.Get(), 5000);
    thread_.Reset();
}

DWORD WINAPI ProcessStartWatcher::Thread(void* self) {
    return RunWorkerTop([self] { return static_cast<ProcessStartWatcher*>(self)->Watch(), 0; },
                        [](const char* what) { WriteDebugLog(L"%s 异常结束: %s", L"进程启动监视线程", AnsiToWide(what).c_str()); });
}

void ProcessStartWatcher::Watch() {
    for (;;) {
        UniqueHandle started(CreateEventW(nullptr, FALSE, FALSE, ProcessStartEventName));
        if (!started) {
            if (WaitForSingleObject(stop_.Get(), 2000) == WAIT_OBJECT_0) return;
            continue;
        }
        HANDLE waits[] = {started.Get(), stop_.Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
        DWORD_PTR result = 0;
        SendMessageTimeoutW(mainWindow_, PM_SHOW_PROCESS_BOX, 0, 0, SMTO_NORMAL, 5000, &result);
    }
}
