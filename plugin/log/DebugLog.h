// The plug-in's debug log: time-stamped lines appended to "jslog" in the program folder,
// every byte but CR and LF scrambled with the build's one-byte key, handed to the system
// per entry so the file is complete when the process is killed.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

// wsprintf conventions: "%s" takes a wide text, no floating point.
void WriteDebugLog(const wchar_t* format, ...);

// A plug-in worker's escaped exception (see common/Worker.h): "<worker> 异常结束: <what>".
void LogWorkerEscape(const std::wstring& name, const char* what);

// The pieces WriteDebugLog is made of, for the log reader and the tests.
inline constexpr int DebugLogMessageLimit = 1024;  // wsprintf's buffer, terminator included
inline constexpr int DebugLogEntryLimit = 2048;

// The message formatted and cut at the wsprintf limit, followed by CR LF.
std::wstring FormatDebugMessage(const wchar_t* format, va_list args);
// "%04d年%02d月%02d日%02d时%02d分%02d秒 %s\n" around the message.
std::wstring FormatDebugEntry(const SYSTEMTIME& time, const std::wstring& message);
// XOR every byte but CR and LF with the key (its own inverse).
void ScrambleLogBytes(std::string& bytes, unsigned char key);

// One open log file, opened once for appending and shared for reading and writing; a file
// that cannot be opened drops every line. Each entry reaches the file in one write, so
// entries of several threads or processes never interleave within an entry and nothing
// waits in a buffer of this process. The bytes are those of a text-mode stream: every LF
// is stored as CR LF.
class ScrambledLogFile {
public:
    ScrambledLogFile(const std::wstring& path, unsigned char key);
    ~ScrambledLogFile();
    ScrambledLogFile(const ScrambledLogFile&) = delete;
    ScrambledLogFile& operator=(const ScrambledLogFile&) = delete;

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    // Converts the entry to code page 936 (the log's text on every system), scrambles it and
    // writes it and a line feed.
    // A text too long for the file system's single write is not expected: entries are
    // at most a few kilobytes.
    void Write(const std::wstring& entry);
    // The same for the entry FormatDebugEntry would make of `message` (CR LF included) at
    // the current local time; the time stamp is formatted once per second.
    void WriteTimed(const wchar_t* message, int length);

private:
    void WriteAnsi(const char* stamp, size_t stampLength, const char* text, size_t textLength);
    void WriteLocked(const char* bytes, size_t length);
    size_t CurrentStamp(char* out);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    unsigned char key_;
    SRWLOCK writeLock_ = SRWLOCK_INIT;
    // The stamp of the last second logged, in code page 936, not yet scrambled.
    SRWLOCK stampLock_ = SRWLOCK_INIT;
    ULONGLONG stampSecond_ = ~0ull;
    char stamp_[64] = {};
    size_t stampLength_ = 0;
};
