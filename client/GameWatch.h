// The game watch: tells the login window (message 3037) each time the game's process goes
// away after it had been seen running. It never starts or stops acceleration itself.
// Without a game it looks for one every 500 ms (RunningProcessFinder); while the game runs it
// waits on the game's process, so its end is told at once.
#pragma once

#include <windows.h>

#include "common/Contract.h"
#include "common/UniqueHandle.h"

inline constexpr wchar_t GameExeNameW[] = L"TslGame.exe";
inline constexpr DWORD GameCheckIntervalMs = 500;

class GameWatch {
public:
    GameWatch() = default;
    ~GameWatch();
    GameWatch(const GameWatch&) = delete;
    GameWatch& operator=(const GameWatch&) = delete;

    // Keeps the window to notify and creates the stop event. False (and logged) when the
    // event cannot be made; the watch then never starts.
    bool Create(HWND window);
    // Starts the worker once. False when there is no stop event or the thread fails.
    bool Start();
    // Signals the worker, waits for it to end and closes the event.
    void Stop();

private:
    static DWORD WINAPI PUBGMonitor(void* self);
    DWORD Monitor();

    HWND window_ = nullptr;
    UniqueHandle stopEvent_;
    UniqueHandle worker_;
    bool gameRunning_ = false;  // the worker's alone
};
