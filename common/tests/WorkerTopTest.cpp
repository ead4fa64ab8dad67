/*
 * Checks how RunWorkerTop ends a thread's body: a normal return passes its code on, while a thrown
 * object becomes a report and a failure code. A table drives the outcomes, and a counting guard
 * shows whether the body's stack was unwound before the report. A second test lets the report
 * itself throw.
 */
#include "common/WorkerTop.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Counts itself out when it goes, as a worker's claim does.
struct Claim {
    explicit Claim(int& held) : held_(held) { ++held_; }
    ~Claim() { --held_; }
    int& held_;
};

}  // namespace

TEST(WorkerTop, WhatTheBodyThrowsIsReportedAndItsClaimsAreReleased) {
    struct Case {
        const char* name;
        int kind;  // 0 returns 7, 1 runtime_error, 2 bad_alloc, 3 an int
        DWORD code;
        std::string report;
    } cases[] = {
        {"returns", 0, 7, ""},
        {"runtime_error", 1, 1, "failed here"},
        {"bad_alloc", 2, 1, std::bad_alloc().what()},
        {"not an exception", 3, 1, "an exception of no known type"},
    };
    for (const Case& c : cases) {
        int held = 0;
        std::string reported;
        // Stays -1 if no report is made. A report sees 0 only if unwinding has already run ~Claim,
        // and 1 if the claim were still held.
        int heldWhenReported = -1;
        DWORD code = 0;
        // On a thread of its own, as in the programs: an escaping exception would end the process.
        std::thread([&] {
            code = RunWorkerTop(
                [&]() -> DWORD {
                    Claim claim(held);
                    if (c.kind == 1) throw std::runtime_error("failed here");
                    if (c.kind == 2) throw std::bad_alloc();
                    if (c.kind == 3) throw 5;
                    return 7;
                },
                [&](const char* what) {
                    reported = what;
                    heldWhenReported = held;
                });
        }).join();
        // The join above has ended the thread, so the locals it wrote by reference can be read
        // here without a lock.
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(reported, c.report) << c.name;
        EXPECT_EQ(held, 0) << c.name;
        if (c.kind != 0) {
            EXPECT_EQ(heldWhenReported, 0) << c.name;
        }
    }
}

TEST(WorkerTop, AReportThatThrowsIsSwallowed) {
    DWORD code = 0;
    std::thread([&] {
        // The last argument, 9, is the code returned on failure; the table test leaves it out and
        // gets 1.
        code = RunWorkerTop([]() -> DWORD { throw std::runtime_error("x"); },
                            [](const char*) { throw std::runtime_error("the log failed too"); }, 9);
    }).join();
    EXPECT_EQ(code, 9u);
}
