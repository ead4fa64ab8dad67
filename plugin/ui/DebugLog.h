// The plug-in's debug log: time-stamped lines appended to "jslog" in the program folder,
// every byte but CR and LF scrambled with the build's one-byte key, flushed per entry so
// the file is complete when the process is killed.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

// wsprintf conventions: "%s" takes a wide text, no floating point.
void WriteDebugLog(const wchar_t* format, ...);

// The pieces WriteDebugLog is made of, for the log reader and the tests.
inline constexpr int DebugLogMessageLimit = 1024;  // wsprintf's buffer, terminator included
inline constexpr int DebugLogEntryLimit = 2048;

// The message formatted and cut at the wsprintf limit, followed by CR LF.
std::wstring FormatDebugMessage(const wchar_t* format, va_list args);
// "%04d年%02d月%02d日%02d时%02d分%02d秒 %s\n" around the message.
std::wstring FormatDebugEntry(const SYSTEMTIME& time, const std::wstring& message);
// XOR every byte but CR and LF with the key (its own inverse).
void ScrambleLogBytes(std::string& bytes, unsigned char key);

// One open log file. Opening happens once; a file that cannot be opened drops every line.
class ScrambledLogFile {
public:
    ScrambledLogFile(const std::wstring& path, unsigned char key);
    ~ScrambledLogFile();
    ScrambledLogFile(const ScrambledLogFile&) = delete;
    ScrambledLogFile& operator=(const ScrambledLogFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // Converts the entry to the ANSI code page, scrambles it, writes it and a line feed in
    // text mode (each LF stored as CR LF) and flushes.
    void Write(const std::wstring& entry);

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
    unsigned char key_;
};
