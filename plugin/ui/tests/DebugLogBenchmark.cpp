// Entries per second of the debug log (format, convert, scramble, write, flush per entry)
// against a plain fwrite + fflush of the same bytes.
#include <windows.h>

#include <cstdio>
#include <string>

#include "plugin/ui/DebugLog.h"
#include "plugin/ui/ProgramFolder.h"

namespace {

// Turns two counter readings into seconds: 5,000,000 ticks at a frequency of 10,000,000 per second
// give 0.5.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring TempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends the path with a backslash, so the name is appended directly.
    return std::wstring(temp) + name;
}

}  // namespace

int main() {
    constexpr int Entries = 20000;
    const std::wstring logPath = GetProgramFolder() + L"\\jslog";
    const std::wstring plainPath = TempFile(L"marlo-bench-plain");
    // Must come before the first WriteDebugLog, which opens the file and keeps it open until the
    // process ends.
    DeleteFileW(logPath.c_str());
    DeleteFileW(plainPath.c_str());

    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    // The first call also opens the log, so that cost is part of the measured time.
    for (int i = 0; i < Entries; ++i) WriteDebugLog(L"[Bench] heartbeat ttl %d %s", i, L"秒");
    QueryPerformanceCounter(&end);
    const double logSeconds = Seconds(start, end);

    // The same bytes, entry by entry, through a plain stream.
    std::string entry;
    // The log is still open here; reading it works because it was opened without denying others
    // access. Binary mode keeps the stored CR LF pairs as they are.
    if (FILE* f = _wfopen(logPath.c_str(), L"rb")) {
        char buffer[512];
        const size_t n = fread(buffer, 1, sizeof(buffer), f);
        fclose(f);
        entry.assign(buffer, n);
        // An entry ends with three line feeds, each stored as CR LF: one from the message, one
        // from the entry format and one from Write. Cutting after those six bytes leaves exactly
        // the first entry.
        entry.resize(entry.find("\r\n\r\n\r\n") + 6);
    }
    FILE* plain = _wfopen(plainPath.c_str(), L"ab");
    if (!plain || entry.empty()) return 1;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < Entries; ++i) {
        fwrite(entry.data(), 1, entry.size(), plain);
        fflush(plain);
    }
    QueryPerformanceCounter(&end);
    fclose(plain);
    const double plainSeconds = Seconds(start, end);

    printf("WriteDebugLog:  %.0f entries/s (flush per entry)\n", Entries / logSeconds);
    printf("fwrite+fflush:  %.0f entries/s (same bytes)\n", Entries / plainSeconds);
    printf("ratio: WriteDebugLog takes %.2f times the plain write's time\n", logSeconds / plainSeconds);
    DeleteFileW(plainPath.c_str());
    return 0;
}
