// Work that other threads hand to a window's thread. The work waits in this queue, which the
// window owns; the wake message carries nothing, so a message from another process can at
// most make the window run what is already queued. Waiting calls are bounded, and once the
// queue is closed (the window is going) nothing more is taken and no caller waits.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class WindowWorkQueue {
public:
    static constexpr UINT WakeMessage = WM_APP + 0x2A1;

    void Attach(HWND hwnd);
    // Queues the work and returns; false when the queue is closed.
    bool Post(std::function<void()> work);
    // Runs the work on the window's thread and waits for it at most `timeoutMs` (at once on
    // that thread). False when it did not run: queue closed, or the time ran out, in which
    // case it is dropped. The work must own what it uses (capture by value).
    bool Run(std::function<void()> work, DWORD timeoutMs);
    // The window's thread, on WakeMessage: runs what is queued.
    void RunPending();
    // The window's thread, when the window goes: drops the queue and refuses new work.
    void Close();

private:
    struct Item;
    bool Enqueue(const std::shared_ptr<Item>& item);

    std::mutex mutex_;
    HWND hwnd_ = nullptr;
    DWORD threadId_ = 0;
    bool closed_ = false;
    std::deque<std::shared_ptr<Item>> items_;
};
