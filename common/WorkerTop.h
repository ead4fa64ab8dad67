// The top of a worker thread. Nothing that a peer sends or that the machine runs out of
// may end a program through one of its workers: whatever the body throws ends here, is
// told to `report` (one log line in the program's own log) and the thread returns
// `failedCode`. The body's own objects (its claims and handles) are gone by then, released
// by their destructors.
#pragma once

#include <windows.h>

#include <exception>

template <typename Body, typename Report>
DWORD RunWorkerTop(Body&& body, Report&& report, DWORD failedCode = 1) noexcept {
    try {
        return static_cast<DWORD>(body());
    } catch (const std::exception& e) {
        try {
            report(e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            report("an exception of no known type");
        } catch (...) {
        }
    }
    return failedCode;
}
