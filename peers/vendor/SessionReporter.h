// The substitute's report thread: plays the scripted steps of a session through the hooks
// it was started with, one after another with their delays.
#pragma once

#include "peers/vendor/VendorScript.h"
#include "sdkbridge/PaceKitApi.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct SessionHooks {
    ResultHook result;
    void* resultContext;
    ProgressHook progress;
    void* progressContext;
};

class SessionReporter {
public:
    static SessionReporter& Instance();

    // A new session: what is still queued from an earlier one is dropped.
    void Start(const SessionHooks& hooks, const VendorScript::Step* steps, int count);
    // Drops the session's queued reports and, while a session runs, queues the stop's reports.
    void Stop(const VendorScript::Step* steps, int count);

private:
    struct Pending {
        ULONGLONG due;
        VendorScript::Step step;
        SessionHooks hooks;
    };

    SessionReporter();
    void Enqueue(const VendorScript::Step* steps, int count);  // under the lock
    void Run();
    void Deliver(const Pending& p);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> pending_;
    SessionHooks hooks_ = {};
    bool running_ = false;  // a session started and not yet reported as ended
};
