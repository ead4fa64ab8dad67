// WatchProcessStart: waits, round after round, for the dialer's "EVENT_PROCESSSTART_QUELLAN"
// and asks the main window to show the process notice box. Its own thread; Stop ends it.
#pragma once

#include <windows.h>

#include <atomic>

#include "common/UniqueHandle.h"

class ProcessStartWatcher {
public:
    ProcessStartWatcher();
    ~ProcessStartWatcher();  // stops

    void Start(HWND mainWindow);
    void Stop();

private:
    static DWORD WINAPI Thread(void* self);
    void Watch();

    std::atomic<HWND> mainWindow_{nullptr};
    UniqueHandle stop_;
    UniqueHandle thread_;
};
