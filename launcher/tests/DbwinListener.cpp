/*
 * Collects debug strings of other processes from the shared DBWIN buffer. The constructor creates
 * the events, mapping and read-only view, and starts the thread only when all of them exist. That
 * thread marks the buffer free, waits for data, and stores each process id and text under the lock
 * for LinesOf to filter.
 */
#include "launcher/tests/DbwinListener.h"

#include <cstring>

namespace {
constexpr DWORD BufferSize = 4096;
constexpr ULONGLONG QuietMs = 300;
constexpr ULONGLONG DrainLimitMs = 5000;
}  // namespace

DbwinListener::DbwinListener()
    : bufferReady_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY")),
      dataReady_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY")),
      mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BufferSize, L"DBWIN_BUFFER")) {
    if (!bufferReady_ || !dataReady_ || !mapping_) return;
    view_.Reset(MapViewOfFile(mapping_.Get(), FILE_MAP_READ, 0, 0, BufferSize));
    if (!view_) return;
    thread_ = std::thread([this] { Run(); });
}

DbwinListener::~DbwinListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void DbwinListener::Run() {
    const char* buffer = static_cast<const char*>(view_.Get());
    while (!stop_) {
        SetEvent(bufferReady_.Get());
        // The 50 ms limit lets the loop notice stop_, so the destructor's join returns soon.
        if (WaitForSingleObject(dataReady_.Get(), 50) != WAIT_OBJECT_0) continue;
        DWORD processId = 0;
        std::memcpy(&processId, buffer, sizeof(processId));
        const char* text = buffer + sizeof(processId);
        std::string line(text, strnlen(text, BufferSize - sizeof(processId)));
        std::lock_guard lock(mutex_);
        lines_.emplace_back(processId, std::move(line));
        lastLine_ = GetTickCount64();
    }
}

std::vector<std::string> DbwinListener::LinesOf(DWORD processId) {
    // Waits for 300 ms without a line, but stops after 5 seconds if other processes keep writing.
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < DrainLimitMs && GetTickCount64() - lastLine_ < QuietMs) Sleep(20);
    Sleep(QuietMs);
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& [id, line] : lines_) {
        if (id == processId) result.push_back(line);
    }
    return result;
}
