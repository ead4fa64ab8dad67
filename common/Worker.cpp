#include "common/Worker.h"

#include <exception>

#include "common/DebugLog.h"

namespace worker_detail {

namespace {

struct ThreadStart {
    std::shared_ptr<RunState> state;
    std::function<void()> entry;
};

void Report(const RunState& state, const char* what) noexcept {
    try {
        if (state.escapeReport) state.escapeReport(state.name, what);
        else DebugLog("[Worker] %ls ended by an exception: %s\n", state.name.c_str(), what);
    } catch (...) {
    }
}

DWORD WINAPI ThreadEntry(void* parameter) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
    // Nothing a body meets may end the process from here: a failure is a log line.
    try {
        start->entry();
    } catch (const std::exception& e) {
        Report(*start->state, e.what());
    } catch (...) {
        Report(*start->state, "an exception of no known type");
    }
    return 0;
}

}  // namespace

UniqueHandle StartThread(std::shared_ptr<RunState> state, std::function<void()> entry, SIZE_T stackReservation) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{state, std::move(entry)});
    const DWORD flags = stackReservation ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
    UniqueHandle thread(CreateThread(nullptr, stackReservation, &ThreadEntry, start.get(), flags, nullptr));
    if (!thread) {
        DebugLog(L"[Worker] %s: CreateThread failed: %lu\n", state->name.c_str(), GetLastError());
        return {};
    }
    start.release();  // the thread owns it now
    return thread;
}

bool StopAndJoin(RunState& state, UniqueHandle& thread, DWORD bound) {
    SetEvent(state.stopEvent.Get());
    if (!thread) return true;
    if (WaitForSingleObject(thread.Get(), bound) == WAIT_OBJECT_0) {
        thread.Reset();
        return true;
    }
    DebugLog(L"[Worker] %s did not stop within %lu ms; left to end on its own\n", state.name.c_str(), bound);
    thread.Reset();  // the thread keeps its own share of the run; the owner's part is cut off
    return false;
}

}  // namespace worker_detail
