#include "WorkQueue.h"

#include "common/DebugLog.h"
#include "common/UniqueHandle.h"

#include <vector>

namespace QnUi {

namespace {

// The events waiting callers block on, kept for the next call: creating and closing an
// event are two round trips to the system per call, and under Wine each costs more than
// the hand-over itself. The events are auto-reset, and every completion is finished once
// and waited for once before it goes, so an event comes back unsignalled.
class CompletionEvents {
public:
    UniqueHandle Take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                UniqueHandle event = std::move(spare_.back());
                spare_.pop_back();
                return event;
            }
        }
        return UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    }
    void Give(UniqueHandle event) {
        if (!event) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.size() < MaxSpare) spare_.push_back(std::move(event));
    }

private:
    static constexpr size_t MaxSpare = 16;  // callers waiting at the same time, at most
    std::mutex mutex_;
    std::vector<UniqueHandle> spare_;
};

CompletionEvents& Events() {
    // Never destroyed: a worker may still finish a call while the process ends.
    static CompletionEvents* const events = new CompletionEvents;
    return *events;
}

}  // namespace

struct Completion {
    UniqueHandle event{Events().Take()};
    bool ran = false;  // written before the event is set
    bool waited = false;  // the caller took the event's signal
    ~Completion() {
        // An event whose signal nobody took is not given to the next caller.
        if (waited) Events().Give(std::move(event));
    }
    void Finish(bool didRun) {
        ran = didRun;
        SetEvent(event.Get());
    }
};

void WorkQueue::Open(HWND hwnd) {
    std::lock_guard<std::mutex> lock(mutex_);
    hwnd_ = hwnd;
    thread_ = GetWindowThreadProcessId(hwnd, nullptr);
    wakePosted_ = false;
}

bool WorkQueue::IsWindowThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hwnd_ && thread_ == GetCurrentThreadId();
}

void WorkQueue::Close() {
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hwnd_ = nullptr;
        dropped.swap(items_);
    }
    if (!dropped.empty()) DebugLog(L"[QnUi] window gone: %u queued call(s) dropped\n", static_cast<unsigned>(dropped.size()));
    for (auto& item : dropped)
        if (item.completion) item.completion->Finish(false);
}

bool WorkQueue::Enqueue(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hwnd_) return false;
    items_.push_back(std::move(item));
    if (!wakePosted_) wakePosted_ = PostMessageW(hwnd_, WakeMessage, 0, 0) != FALSE;
    return true;
}

bool WorkQueue::Post(std::function<void()> work) {
    if (!work) return false;
    if (Enqueue({std::move(work), nullptr})) return true;
    DebugLog(L"[QnUi] window gone: posted call dropped\n");
    return false;
}

bool WorkQueue::PostAndWait(std::function<void()> work) {
    if (!work) return false;
    auto completion = std::make_shared<Completion>();
    if (!completion->event) return false;
    if (!Enqueue({std::move(work), completion})) {
        DebugLog(L"[QnUi] window gone: call dropped\n");
        return false;
    }
    HANDLE event = completion->event.Get();
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) break;
        if (r != WAIT_OBJECT_0 + 1) {
            DebugLog(L"[QnUi] waiting for the window thread failed: %lu\n", GetLastError());
            WaitForSingleObject(event, INFINITE);
            break;
        }
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // handles sent messages
    }
    completion->waited = true;
    return completion->ran;
}

void WorkQueue::RunPending() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakePosted_ = false;
    }
    // One at a time: a call may destroy the window, and what follows it is then dropped.
    for (;;) {
        Item item;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!hwnd_ || items_.empty()) return;
            item = std::move(items_.front());
            items_.pop_front();
        }
        item.work();
        if (item.completion) item.completion->Finish(true);
    }
}

}  // namespace QnUi
