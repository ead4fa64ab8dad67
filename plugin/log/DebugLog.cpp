#include "plugin/log/DebugLog.h"

#include <cwchar>
#include <vector>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "plugin/log/ProgramFolder.h"

namespace {

constexpr wchar_t EntryFormat[] = L"%04d年%02d月%02d日%02d时%02d分%02d秒 %s\n";
constexpr wchar_t StampFormat[] = L"%04d年%02d月%02d日%02d时%02d分%02d秒 ";
constexpr ULONGLONG FileTimeUnitsPerSecond = 10000000;

// Scrambles `text` into `out` as a text-mode stream stores it; returns the bytes written.
// `out` holds at least twice `length` bytes.
size_t StoreScrambled(const char* text, size_t length, unsigned char key, char* out) {
    char* at = out;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\n') {
            *at++ = '\r';
            *at++ = '\n';
        } else if (c == '\r') {
            *at++ = '\r';
        } else {
            *at++ = static_cast<char>(static_cast<unsigned char>(c) ^ key);
        }
    }
    return static_cast<size_t>(at - out);
}

}  // namespace

std::wstring FormatDebugMessage(const wchar_t* format, va_list args) {
    wchar_t buffer[DebugLogMessageLimit] = {};
    wvsprintfW(buffer, format, args);  // never writes more than 1024 characters
    buffer[DebugLogMessageLimit - 1] = L'\0';
    return std::wstring(buffer) + L"\r\n";
}

std::wstring FormatDebugEntry(const SYSTEMTIME& time, const std::wstring& message) {
    wchar_t buffer[DebugLogEntryLimit] = {};
    _snwprintf(buffer, DebugLogEntryLimit - 1, EntryFormat, time.wYear, time.wMonth, time.wDay, time.wHour,
               time.wMinute, time.wSecond, message.c_str());
    buffer[DebugLogEntryLimit - 1] = L'\0';
    return buffer;
}

void ScrambleLogBytes(std::string& bytes, unsigned char key) {
    for (char& c : bytes) {
        if (c != '\r' && c != '\n') c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    }
}

ScrambledLogFile::ScrambledLogFile(const std::wstring& path, unsigned char key) : key_(key) {
    // Append only: the system puts every write at the end, even with other writers.
    file_ = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

ScrambledLogFile::~ScrambledLogFile() {
    if (IsOpen()) CloseHandle(file_);
}

void ScrambledLogFile::WriteAnsi(const char* stamp, size_t stampLength, const char* text, size_t textLength) {
    char local[8192];
    std::vector<char> large;
    const size_t most = 2 * (stampLength + textLength) + 2;
    char* out = local;
    if (most > sizeof(local)) {
        large.resize(most);
        out = large.data();
    }
    size_t length = StoreScrambled(stamp, stampLength, key_, out);
    length += StoreScrambled(text, textLength, key_, out + length);
    out[length++] = '\r';  // the closing line feed, as text mode stores it
    out[length++] = '\n';
    WriteLocked(out, length);
}

void ScrambledLogFile::WriteLocked(const char* bytes, size_t length) {
    // The system's append is not one step on every platform this runs on: two threads of
    // the process could land at the same end. Entries of this process take turns.
    DWORD written = 0;
    AcquireSRWLockExclusive(&writeLock_);
    WriteFile(file_, bytes, static_cast<DWORD>(length), &written, nullptr);
    ReleaseSRWLockExclusive(&writeLock_);
}

void ScrambledLogFile::Write(const std::wstring& entry) {
    if (!IsOpen()) return;
    const std::string bytes = WideToAnsi(entry);
    WriteAnsi("", 0, bytes.data(), bytes.size());
}

size_t ScrambledLogFile::CurrentStamp(char* out) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG second = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) /
                             FileTimeUnitsPerSecond;
    AcquireSRWLockShared(&stampLock_);
    if (second == stampSecond_) {
        const size_t length = stampLength_;
        memcpy(out, stamp_, length);
        ReleaseSRWLockShared(&stampLock_);
        return length;
    }
    ReleaseSRWLockShared(&stampLock_);

    // Local time of the same instant; the offset to local time is whole seconds, so the
    // stamp changes exactly when the second does.
    FILETIME local;
    SYSTEMTIME t{};
    FileTimeToLocalFileTime(&now, &local);
    FileTimeToSystemTime(&local, &t);
    wchar_t wide[64] = {};
    _snwprintf(wide, 63, StampFormat, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    char ansi[64];
    int length = WideCharToMultiByte(NarrowCodePage, 0, wide, static_cast<int>(wcslen(wide)), ansi, sizeof(ansi), nullptr,
                                     nullptr);
    if (length < 0) length = 0;
    memcpy(out, ansi, static_cast<size_t>(length));

    AcquireSRWLockExclusive(&stampLock_);
    memcpy(stamp_, ansi, static_cast<size_t>(length));
    stampLength_ = static_cast<size_t>(length);
    stampSecond_ = second;
    ReleaseSRWLockExclusive(&stampLock_);
    return static_cast<size_t>(length);
}

void ScrambledLogFile::WriteTimed(const wchar_t* message, int length) {
    if (!IsOpen()) return;
    char stamp[64];
    const size_t stampLength = CurrentStamp(stamp);
    // Converting the pieces gives the bytes of the whole entry: code page 936 keeps no shift
    // state between characters.
    char local[4096];
    const int converted =
        length > 0 ? WideCharToMultiByte(NarrowCodePage, 0, message, length, local, sizeof(local) - 1, nullptr, nullptr) : 0;
    if (converted > 0 || length <= 0) {
        local[converted] = '\n';  // the entry's own line feed
        WriteAnsi(stamp, stampLength, local, static_cast<size_t>(converted) + 1);
        return;
    }
    const std::string text = WideToAnsi(std::wstring_view(message, static_cast<size_t>(length))) + "\n";
    WriteAnsi(stamp, stampLength, text.data(), text.size());
}

namespace {

ScrambledLogFile& ProcessLog() {
    // Created on first use and never destroyed: workers may log until the process is gone,
    // after every exit routine, and the system closes the file then.
    static ScrambledLogFile* const log = new ScrambledLogFile(GetProgramFolder() + L"\\jslog", BuildSettings::LogKey);
    return *log;
}

}  // namespace

void WriteDebugLog(const wchar_t* format, ...) {
    wchar_t message[DebugLogMessageLimit + 2];
    va_list args;
    va_start(args, format);
    int length = wvsprintfW(message, format, args);  // never writes more than 1024 characters
    va_end(args);
    message[DebugLogMessageLimit - 1] = L'\0';
    if (length < 0 || length >= DebugLogMessageLimit) length = static_cast<int>(wcslen(message));
    message[length++] = L'\r';
    message[length++] = L'\n';
    ScrambledLogFile& log = ProcessLog();
    log.WriteTimed(message, length);
}

void LogWorkerEscape(const std::wstring& name, const char* what) {
    WriteDebugLog(L"%s 异常结束: %s", name.c_str(), AnsiToWide(what ? what : "").c_str());
}
