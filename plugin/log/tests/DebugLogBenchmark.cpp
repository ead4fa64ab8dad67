// Entries per second of the debug log (format, convert, scramble, write, flush per entry)
// against a plain fwrite + fflush of the same bytes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "plugin/log/DebugLog.h"
#include "plugin/log/ProgramFolder.h"

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// One timed pass of each; the figures are the best of three alternating passes.
double TimeLog(int entries) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < entries; ++i) WriteDebugLog(L"[Bench] heartbeat ttl %d %s", i, L"秒");
    QueryPerformanceCounter(&end);
    return Seconds(start, end);
}

double TimePlain(const std::wstring& path, const std::string& entry, int entries) {
    FILE* plain = _wfopen(path.c_str(), L"ab");
    if (!plain) return 0;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < entries; ++i) {
        fwrite(entry.data(), 1, entry.size(), plain);
        fflush(plain);
    }
    QueryPerformanceCounter(&end);
    fclose(plain);
    return Seconds(start, end);
}

int main() {
    constexpr int Entries = 20000;
    const std::wstring logPath = GetProgramFolder() + L"\\jslog";
    // The plain stream writes beside the log, so both go to the same file system.
    const std::wstring plainPath = GetProgramFolder() + L"\\jslog-bench-plain";
    DeleteFileW(logPath.c_str());
    DeleteFileW(plainPath.c_str());

    double logSeconds = TimeLog(Entries);
    // The same bytes as one logged entry, entry by entry, through a plain stream.
    std::string entry;
    if (FILE* f = _wfopen(logPath.c_str(), L"rb")) {
        char buffer[512];
        const size_t n = fread(buffer, 1, sizeof(buffer), f);
        fclose(f);
        entry.assign(buffer, n);
        entry.resize(entry.find("\r\n\r\n\r\n") + 6);
    }
    if (entry.empty()) return 1;
    double plainSeconds = TimePlain(plainPath, entry, Entries);
    for (int round = 0; round < 2; ++round) {
        plainSeconds = std::min(plainSeconds, TimePlain(plainPath, entry, Entries));
        logSeconds = std::min(logSeconds, TimeLog(Entries));
    }

    printf("WriteDebugLog:  %.0f entries/s (flush per entry)\n", Entries / logSeconds);
    printf("fwrite+fflush:  %.0f entries/s (same %u bytes per entry)\n", Entries / plainSeconds,
           static_cast<unsigned>(entry.size()));
    printf("ratio: WriteDebugLog takes %.2f times the plain write's time\n", logSeconds / plainSeconds);
    DeleteFileW(plainPath.c_str());
    DeleteFileW(logPath.c_str());
    return 0;
}
