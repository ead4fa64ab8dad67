/*
 * Passes closures from other threads to the thread that owns the window. Post and Run wrap the
 * work in a shared Item, append it under the mutex and post a wake message; RunPending takes the
 * items off in order. Run then waits for the item's event, and the claimed flag settles who wins
 * when the time runs out. Attach must come first, since work is refused without a window.
 */
#include "plugin/core/app/WindowWorkQueue.h"

#include <atomic>

#include "common/UniqueHandle.h"

struct WindowWorkQueue::Item {
    std::function<void()> work;
    std::atomic<bool> claimed{false};  // whoever claims first decides: run it, or drop it
    UniqueHandle done;                 // set after it ran (waiting callers only)
};

void WindowWorkQueue::Attach(HWND hwnd) {
    std::lock_guard lock(mutex_);
    hwnd_ = hwnd;
    threadId_ = GetWindowThreadProcessId(hwnd, nullptr);
    closed_ = false;
}

bool WindowWorkQueue::Enqueue(const std::shared_ptr<Item>& item) {
    HWND hwnd = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || !hwnd_) return false;
        items_.push_back(item);
        hwnd = hwnd_;
    }
    PostMessageW(hwnd, WakeMessage, 0, 0);
    return true;
}

bool WindowWorkQueue::Post(std::function<void()> work) {
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    return Enqueue(item);
}

bool WindowWorkQueue::Run(std::function<void()> work, DWORD timeoutMs) {
    bool here = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || !hwnd_) return false;
        here = GetCurrentThreadId() == threadId_;
    }
    if (here) {
        // Queueing here would make the thread wait for itself.
        work();
        return true;
    }
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    item->done.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!item->done || !Enqueue(item)) return false;
    if (WaitForSingleObject(item->done.Get(), timeoutMs) == WAIT_OBJECT_0) return true;
    // Too late: unless the window's thread has already taken it, it never runs.
    if (!item->claimed.exchange(true)) return false;
    WaitForSingleObject(item->done.Get(), timeoutMs);  // it is running right now
    return true;
}

void WindowWorkQueue::RunPending() {
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || items_.empty()) return;
            item = items_.front();
            items_.pop_front();
        }
        if (item->claimed.exchange(true)) continue;  // its caller gave up
        // Runs outside the lock, so the work may itself call Post or Run.
        item->work();
        if (item->done) SetEvent(item->done.Get());
    }
}

void WindowWorkQueue::Close() {
    // Declared before the lock, so it is destroyed after the unlock: destructors of dropped work
    // do not run with the mutex held.
    std::deque<std::shared_ptr<Item>> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(items_);
}
