#include "tests/support/DebugOutputCapture.h"

#include <windows.h>

#include <algorithm>

#include "common/TextConvert.h"

namespace {
constexpr DWORD PrintException = 0x40010006;      // DBG_PRINTEXCEPTION_C
constexpr DWORD PrintExceptionWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C
DebugOutputCapture* g_active = nullptr;
}  // namespace

struct DebugOutputCaptureAccess {
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (!g_active || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
        // Element 0 is the length with its terminator, element 1 the text: "ok" arrives as length
        // 3 and is stored as 2 characters, so Contains can match a plain literal.
        if (record->ExceptionCode == PrintException) {
            const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
            std::string line(text, length);
            if (!line.empty() && line.back() == '\0') line.pop_back();
            g_active->Add(std::move(line));
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        // Handling the wide form here also stops OutputDebugStringW from falling back to the
        // narrow exception, which would record the line twice.
        if (record->ExceptionCode == PrintExceptionWide) {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
            g_active->Add(WideToAnsi(text));
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
};

DebugOutputCapture::DebugOutputCapture() {
    // Set before registration, so the handler has its target from the first exception on.
    g_active = this;
    handler_ = AddVectoredExceptionHandler(1, &DebugOutputCaptureAccess::Handler);
}

DebugOutputCapture::~DebugOutputCapture() {
    RemoveVectoredExceptionHandler(handler_);
    g_active = nullptr;
}

void DebugOutputCapture::Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> DebugOutputCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool DebugOutputCapture::Contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

int DebugOutputCapture::CountContaining(const std::string& part) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

std::string DebugOutputCapture::Text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& line : lines_) all += line + (line.empty() || line.back() != '\n' ? "\n" : "");
    return all;
}

void DebugOutputCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}
