// Receives the debugger-output lines of other processes through the DBWIN buffer, as a
// debug viewer does. Only one listener can run per machine (tests take the "dbwin" lock);
// under Wine only OutputDebugStringA lines arrive.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/UniqueHandle.h"

class DbwinListener {
public:
    DbwinListener();
    ~DbwinListener();
    DbwinListener(const DbwinListener&) = delete;
    DbwinListener& operator=(const DbwinListener&) = delete;

    bool IsListening() const { return thread_.joinable(); }
    // Lines of one process, in order, once no line has arrived for a short while.
    std::vector<std::string> LinesOf(DWORD processId);

private:
    void Run();

    UniqueHandle bufferReady_;
    UniqueHandle dataReady_;
    UniqueHandle mapping_;
    UniqueMappedView view_;
    std::atomic<bool> stop_{false};
    std::atomic<ULONGLONG> lastLine_{0};
    std::mutex mutex_;
    std::vector<std::pair<DWORD, std::string>> lines_;
    std::thread thread_;
};
