// The work other threads hand to a window. The queue lives apart from the window object
// (shared with callers that are still waiting) so that closing it when the window is
// destroyed can drop what is pending and wake every waiter. The window message that
// tells the window thread to run the queue carries nothing: any process can send it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace QnUi {

class WorkQueue {
public:
    // The message that wakes the window's thread; its parameters are ignored.
    static constexpr UINT WakeMessage = WM_APP + 0x3F03;

    void Open(HWND hwnd);
    // Drops all pending work (waiters are told it did not run); later posts are refused.
    void Close();

    // True on the thread that owns the open window.
    bool IsWindowThread();

    // Queues `work` and wakes the window. False when the window is gone (work dropped).
    bool Post(std::function<void()> work);
    // Queues `work` and waits until the window thread ran it (true) or dropped it because
    // the window went away (false). While waiting, messages sent to the caller's own
    // windows are still handled.
    bool PostAndWait(std::function<void()> work);

    // On the window thread: runs what is queued now, in order.
    void RunPending();

private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<struct Completion> completion;
    };
    bool Enqueue(Item item);

    std::mutex mutex_;
    std::deque<Item> items_;
    HWND hwnd_ = nullptr;
    DWORD thread_ = 0;
    bool wakePosted_ = false;
};

}  // namespace QnUi
