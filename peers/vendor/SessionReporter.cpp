/*
 * Delivers scripted reports on one detached thread. Start and Stop replace the queue under the
 * mutex and wake Run, which takes each step at its due time and calls the hooks with the mutex
 * released. Every queued step carries its own copy of the hooks, so a later Start does not
 * redirect a report already taken out.
 */
#include "peers/vendor/SessionReporter.h"

#include <thread>

SessionReporter& SessionReporter::Instance() {
    // Never destroyed: its thread lives until the process ends.
    static SessionReporter* reporter = new SessionReporter();
    return *reporter;
}

SessionReporter::SessionReporter() { std::thread([this] { Run(); }).detach(); }

void SessionReporter::Start(const SessionHooks& hooks, const VendorScript::Step* steps, int count) {
    std::lock_guard lock(mutex_);
    // A report that Run has already taken out is not recalled; it may still arrive after Start or
    // Stop returns.
    pending_.clear();
    hooks_ = hooks;
    running_ = true;
    Enqueue(steps, count);
}

void SessionReporter::Stop(const VendorScript::Step* steps, int count) {
    std::lock_guard lock(mutex_);
    pending_.clear();
    // Without a running session a stop only clears the queue and reports nothing.
    if (running_) Enqueue(steps, count);
}

void SessionReporter::Enqueue(const VendorScript::Step* steps, int count) {
    ULONGLONG due = GetTickCount64();
    for (int i = 0; i < count && i < VendorScript::MaxSteps; ++i) {
        // Delays add up: 50 and 20 fall due 50 and 70 ms from now. Negative ones count as 0, so
        // the queue stays in due order and Run need only look at its front.
        due += steps[i].delayMs > 0 ? steps[i].delayMs : 0;
        pending_.push_back({due, steps[i], hooks_});
    }
    wake_.notify_all();
}

void SessionReporter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const ULONGLONG now = GetTickCount64();
        if (pending_.front().due > now) {
            wake_.wait_for(lock, std::chrono::milliseconds(pending_.front().due - now));
            continue;
        }
        Pending next = pending_.front();
        pending_.pop_front();
        const VendorScript::Step& s = next.step;
        // A result ends the session unless its outcome is nonzero with code 0: (1, 0) keeps it
        // running, (1, 10) and (0, 0) end it. Cleared before delivery, so a Start made from the
        // hook is not undone afterwards.
        if (s.kind == VendorScript::ResultStep && !(s.outcome != 0 && s.code == 0)) running_ = false;
        // A hook may call Start or Stop, which would deadlock on this mutex if it were still held.
        lock.unlock();
        Deliver(next);
        lock.lock();
    }
}

void SessionReporter::Deliver(const Pending& p) {
    VendorScript::View script = VendorScript::View::Open();
    const VendorScript::Step& s = p.step;
    if (s.kind == VendorScript::ProgressStep) {
        // Recorded after the hook returns, so a test that sees the record knows the hook is done.
        if (p.hooks.progress) p.hooks.progress(s.code, p.hooks.progressContext);
        script.Record(VendorScript::ProgressDelivered, s.code);
    } else {
        // The text lives in this copy of the step only for the time of the call.
        wchar_t message[VendorScript::MessageChars];
        wcsncpy(message, s.message, VendorScript::MessageChars);
        message[VendorScript::MessageChars - 1] = L'\0';
        if (p.hooks.result) p.hooks.result(s.outcome, s.code, s.hasMessage ? message : nullptr, p.hooks.resultContext);
        script.Record(VendorScript::ResultDelivered, s.outcome, s.code);
    }
}
