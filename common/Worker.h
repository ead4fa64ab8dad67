// The one way the programs start a thread. A Worker belongs to one owner that lives on a UI
// thread. Its body runs on the new thread and sees only its context: the stop event and a way
// to hand messages back. A message reaches the owner's handler on the owner's thread, through
// the owner's poster (the kit's window queue, which outlives the window and refuses work once
// the window is gone), and only while that run of the Worker is current: after Stop, a new
// Start or the Worker's destruction, the handler is never called again.
//
// So a body captures values and shared state, never the owner; the handler may use the owner
// freely, since it only ever runs on the owner's thread while the owner's Worker exists.
//
// Destroying the Worker asks its body to stop (the stop event) and waits for it within the join
// bound. A body that overstays is logged and left to end on its own: it still holds its own
// shared state, and nothing of the owner.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/UniqueHandle.h"

// Queues work to run on a UI thread; false when that thread's queue is gone (work dropped).
using UiPoster = std::function<bool(std::function<void()>)>;

// Where a body's escaped exception is told (a program's own log), by the worker's name and
// the exception's text; without one it goes to the debugger output.
using WorkerEscapeReport = void (*)(const std::wstring& name, const char* what);

// What a body sees of its stop request.
class WorkerStop {
public:
    explicit WorkerStop(HANDLE event) : event_(event) {}
    HANDLE Event() const { return event_; }
    bool Requested() const { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }
    // Waits up to `milliseconds`; true when a stop was asked for meanwhile.
    bool WaitFor(DWORD milliseconds) const { return WaitForSingleObject(event_, milliseconds) == WAIT_OBJECT_0; }

private:
    HANDLE event_;
};

namespace worker_detail {

// One run's shared part, kept alive by the thread, the owner's Worker and queued messages.
struct RunState {
    std::wstring name;
    WorkerEscapeReport escapeReport = nullptr;
    UniqueHandle stopEvent;
    UiPoster poster;
};

// Starts `entry` on a new thread; the thread keeps `state` until `entry` returns. An exception
// out of `entry` is caught and logged at the thread's top. Empty handle when no thread started.
UniqueHandle StartThread(std::shared_ptr<RunState> state, std::function<void()> entry, SIZE_T stackReservation);

// Sets the stop event, then waits up to `bound` ms for `thread`; on time-out logs that the
// run was left to end on its own and lets go of the handle. True when the thread ended.
bool StopAndJoin(RunState& state, UniqueHandle& thread, DWORD bound);

}  // namespace worker_detail

// No messages: the body's work is its own (a watch that only logs, a fire-and-forget start).
struct NoMessage {};

template <typename Message = NoMessage>
class Worker {
public:
    // The body's view of its run.
    class Context {
    public:
        const WorkerStop& Stop() const { return stop_; }
        // Hands `message` to the owner's handler on the owner's thread. False when it cannot
        // arrive (no poster, the owner's window is gone); a message queued for a run that is
        // no longer current is dropped on arrival.
        bool Deliver(Message message) const {
            std::shared_ptr<Shared> shared = shared_;
            if (!shared->state->poster) return false;
            return shared->state->poster([shared, m = std::move(message)]() mutable {
                auto handler = shared->handler;  // empty once the run ended; the handler may end it
                if (handler) handler(std::move(m));
            });
        }

    private:
        friend class Worker;
        struct Shared;
        Context(std::shared_ptr<Shared> shared) : shared_(std::move(shared)), stop_(shared_->state->stopEvent.Get()) {}
        std::shared_ptr<Shared> shared_;
        WorkerStop stop_;
    };
    using Body = std::function<void(Context&)>;
    using Handler = std::function<void(Message)>;

    static constexpr DWORD DefaultJoinBound = 5000;

    explicit Worker(std::wstring name, DWORD joinBound = DefaultJoinBound, WorkerEscapeReport escapeReport = nullptr)
        : name_(std::move(name)), joinBound_(joinBound), escapeReport_(escapeReport) {}
    ~Worker() { Stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts a run; a previous run is stopped first (within the join bound). False when no
    // thread could be started (logged).
    bool Start(UiPoster poster, Handler onMessage, Body body, SIZE_T stackReservation = 0) {
        Stop();
        auto state = std::make_shared<worker_detail::RunState>();
        state->name = name_;
        state->escapeReport = escapeReport_;
        state->stopEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        state->poster = std::move(poster);
        if (!state->stopEvent) return false;
        auto shared = std::make_shared<typename Context::Shared>();
        shared->state = state;
        shared->handler = std::move(onMessage);
        thread_ = worker_detail::StartThread(
            state,
            [shared, body = std::move(body)]() mutable {
                Context context(shared);
                body(context);
            },
            stackReservation);
        if (!thread_) return false;
        run_ = std::move(shared);
        return true;
    }
    // Asks the body to stop and returns at once; its later messages are dropped.
    void RequestStop() {
        if (!run_) return;
        EndRun();
        SetEvent(run_->state->stopEvent.Get());
    }
    // Asks the body to stop and waits within `bound` ms (the join bound by default). True
    // when no body is running afterwards.
    bool Stop() { return Stop(joinBound_); }
    bool Stop(DWORD bound) {
        if (!run_) return true;
        EndRun();
        bool ended = worker_detail::StopAndJoin(*run_->state, thread_, bound);
        run_.reset();
        return ended;
    }
    // True while the current run's body has not returned.
    bool Running() const { return thread_ && WaitForSingleObject(thread_.Get(), 0) == WAIT_TIMEOUT; }

private:
    // On the owner's thread: later messages of this run are dropped, and the handler (which
    // may hold the owner's things) goes here rather than on whichever thread lets go last.
    void EndRun() { run_->handler = nullptr; }

    std::wstring name_;
    DWORD joinBound_;
    WorkerEscapeReport escapeReport_;
    std::shared_ptr<typename Context::Shared> run_;
    UniqueHandle thread_;
};

template <typename Message>
struct Worker<Message>::Context::Shared {
    std::shared_ptr<worker_detail::RunState> state;
    Handler handler;  // read, called and cleared only on the owner's thread; empty once the run ended
};
