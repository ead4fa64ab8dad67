// The owner's thread's queue, pumped by the test: what a window's queue does, without a window.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/Worker.h"

class TestUiQueue {
public:
    UiPoster Poster() {
        return [state = state_](std::function<void()> work) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->closed) return false;
            state->items.push_back(std::move(work));
            return true;
        };
    }
    // Runs what is queued, waiting up to `milliseconds` for the first item; the count run.
    int Pump(DWORD milliseconds = 0) {
        const ULONGLONG until = GetTickCount64() + milliseconds;
        int ran = 0;
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> lock(state_->mutex);
                if (!state_->items.empty()) {
                    work = std::move(state_->items.front());
                    state_->items.pop_front();
                }
            }
            if (work) {
                work();
                ++ran;
                continue;
            }
            if (ran || GetTickCount64() >= until) return ran;
            Sleep(5);
        }
    }
    // Runs what arrives during `milliseconds`.
    void PumpFor(DWORD milliseconds) {
        const ULONGLONG until = GetTickCount64() + milliseconds;
        while (GetTickCount64() < until) {
            if (!Pump(0)) Sleep(5);
        }
        Pump(0);
    }
    void Close() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->closed = true;
        state_->items.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> items;
        bool closed = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
