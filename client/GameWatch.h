// The game watch: tells the login window (message 3037) each time the game's process goes
// away after it had been seen running. It never starts or stops acceleration itself.
// Without a game it looks for one every 500 ms (RunningProcessFinder); while the game runs it
// waits on the game's process, so its end is told at once.
#pragma once

#include <windows.h>

#include "common/Contract.h"
#include "common/Worker.h"

inline constexpr wchar_t GameExeNameW[] = L"TslGame.exe";
inline constexpr DWORD GameCheckIntervalMs = 500;

class GameWatch {
public:
    GameWatch() = default;
    GameWatch(const GameWatch&) = delete;
    GameWatch& operator=(const GameWatch&) = delete;

    // Keeps the window to notify (its handle only: the worker posts, it never calls in).
    bool Create(HWND window);
    // Starts the worker once, after Create. False otherwise or when it could not start.
    bool Start();
    // Asks the worker to end and waits for it (within the worker's bound).
    void Stop();

private:
    HWND window_ = nullptr;
    Worker<> worker_{L"GameWatch"};
    bool created_ = false;
    bool started_ = false;
};
