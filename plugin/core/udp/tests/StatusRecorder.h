// A status host that records what the listener hands on, with bounded waits for it.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/core/udp/DialerStatusListener.h"

class StatusRecorder : public IDialerStatusHost {
public:
    struct Entry {
        int kind;  // 1 state, 2 text, 3 round trip
        int value;
        std::wstring text;
        bool operator==(const Entry& o) const { return kind == o.kind && value == o.value && text == o.text; }
    };

    void OnConnectionState(int value) override { Add({1, value, L""}); }
    void OnStatusText(const std::wstring& text) override { Add({2, 0, text}); }
    void OnRoundTrip(int milliseconds) override { Add({3, milliseconds, L""}); }
    uint32_t RemainingSeconds() override { return remaining; }

    // Waits until `count` entries arrived (at most `timeoutMs`) and returns them all.
    std::vector<Entry> WaitFor(size_t count, DWORD timeoutMs = 5000) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return entries_.size() >= count; });
        return entries_;
    }

    uint32_t remaining = 3600;

private:
    void Add(Entry entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

inline void PrintTo(const StatusRecorder::Entry& e, std::ostream* os) {
    *os << "{" << e.kind << ", " << e.value << ", " << e.text.size() << " chars}";
}
