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
