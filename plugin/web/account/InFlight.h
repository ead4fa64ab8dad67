// One exchange of a kind at a time: a tick that finds the previous one still running skips
// instead of starting a second request that would write the same files.
#pragma once

#include <atomic>

class InFlight {
public:
    // True when this caller now owns the flag.
    bool TryEnter() { return !busy_.exchange(true); }
    void Leave() { busy_.store(false); }
    bool IsBusy() const { return busy_.load(); }

private:
    std::atomic<bool> busy_{false};
};

// The flag taken for as long as the claim lives, whatever ends it: the end of a worker, an
// exception, a result dropped with the window's queue. A worker and the result it queues
// share one claim (through a shared_ptr), so the flag is free once both are done.
class InFlightClaim {
public:
    explicit InFlightClaim(InFlight& flag) : flag_(flag.TryEnter() ? &flag : nullptr) {}
    ~InFlightClaim() {
        if (flag_) flag_->Leave();
    }
    InFlightClaim(const InFlightClaim&) = delete;
    InFlightClaim& operator=(const InFlightClaim&) = delete;
    // False when the flag was taken already.
    explicit operator bool() const { return flag_ != nullptr; }

private:
    InFlight* flag_;
};
