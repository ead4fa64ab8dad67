// A status host that records what the listener hands on. The server delivers on the owner's
// thread: here the test's, through `queue`, which the bounded waits pump.
#pragma once

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/core/udp/DialerStatusListener.h"
#include "tests/support/TestUiQueue.h"

class StatusRecorder : public IDialerStatusHost {
public:
    struct Entry {
        int kind;  // 1 state, 2 text, 3 round trip
        int value;
        std::wstring text;
        bool operator==(const Entry& o) const { return kind == o.kind && value == o.value && text == o.text; }
    };

    void OnConnectionState(int value) override { entries_.push_back({1, value, L""}); }
    void OnStatusText(const std::wstring& text) override { entries_.push_back({2, 0, text}); }
    void OnRoundTrip(int milliseconds) override { entries_.push_back({3, milliseconds, L""}); }
    uint32_t RemainingSeconds() override { return remaining; }

    // Pumps the owner's queue until `count` entries arrived (at most `timeoutMs`) and returns them all.
    std::vector<Entry> WaitFor(size_t count, DWORD timeoutMs = 5000) {
        const ULONGLONG until = GetTickCount64() + timeoutMs;
        for (;;) {
            Pump();
            if (entries_.size() >= count || GetTickCount64() >= until) return entries_;
            Sleep(5);
        }
    }
    void Pump() {
        if (pump) pump();
        else queue.Pump(0);
    }

    uint32_t remaining = 3600;
    TestUiQueue queue;
    std::function<void()> pump;  // set: pumps another queue than `queue`

private:
    std::vector<Entry> entries_;
};

inline void PrintTo(const StatusRecorder::Entry& e, std::ostream* os) {
    *os << "{" << e.kind << ", " << e.value << ", " << e.text.size() << " chars}";
}
