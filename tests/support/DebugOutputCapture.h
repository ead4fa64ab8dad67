// Captures the debugger-output lines of the current process while it lives. Both
// OutputDebugStringA and OutputDebugStringW raise a printable exception first; a vectored
// handler takes the text and swallows the exception, so no debugger is needed. Wide lines
// arrive as they would at a debugger: converted to the ANSI code page.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::string> Lines() const;  // narrow bytes as written (ANSI code page)
    bool Contains(const std::string& line) const;
    // How many lines hold `part` anywhere.
    int CountContaining(const std::string& part) const;
    // Every line, each ending in one line break: for a failure's message.
    std::string Text() const;
    void Clear();

private:
    friend struct DebugOutputCaptureAccess;
    void Add(std::string line);

    void* handler_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
