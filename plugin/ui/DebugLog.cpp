/*
 * Turns a wsprintf-style call into one flushed entry of the log file. WriteDebugLog formats the
 * message, stamps it with the local time and hands it to a single log object shared by the whole
 * process. Conversion and scrambling work on a local copy, so the mutex covers just the write and
 * the flush.
 */
#include "plugin/ui/DebugLog.h"

#include <share.h>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "plugin/ui/ProgramFolder.h"

std::wstring FormatDebugMessage(const wchar_t* format, va_list args) {
    wchar_t buffer[DebugLogMessageLimit] = {};
    wvsprintfW(buffer, format, args);  // never writes more than 1024 characters
    buffer[DebugLogMessageLimit - 1] = L'\0';
    return std::wstring(buffer) + L"\r\n";
}

std::wstring FormatDebugEntry(const SYSTEMTIME& time, const std::wstring& message) {
    // With a four-digit year the stamp and its space take 21 characters. A message from
    // FormatDebugMessage adds at most 1023 plus CR LF, and the line feed one more: 1047 in all,
    // well inside the limit.
    wchar_t buffer[DebugLogEntryLimit] = {};
    _snwprintf(buffer, DebugLogEntryLimit - 1, L"%04d年%02d月%02d日%02d时%02d分%02d秒 %s\n", time.wYear, time.wMonth,
               time.wDay, time.wHour, time.wMinute, time.wSecond, message.c_str());
    buffer[DebugLogEntryLimit - 1] = L'\0';
    return buffer;
}

void ScrambleLogBytes(std::string& bytes, unsigned char key) {
    for (char& c : bytes) {
        if (c != '\r' && c != '\n') c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    }
}

ScrambledLogFile::ScrambledLogFile(const std::wstring& path, unsigned char key) : key_(key) {
    // Text mode and append; others may read and write the file while it is open.
    file_ = _wfsopen(path.c_str(), L"at", _SH_DENYNO);
}

ScrambledLogFile::~ScrambledLogFile() {
    if (file_) fclose(file_);
}

void ScrambledLogFile::Write(const std::wstring& entry) {
    if (!file_) return;
    std::string bytes = WideToAnsi(entry);
    ScrambleLogBytes(bytes, key_);
    bytes += '\n';
    std::lock_guard lock(mutex_);
    // The whole entry goes out under the lock, so entries from several threads do not mix.
    fwrite(bytes.data(), 1, bytes.size(), file_);
    fflush(file_);
}

namespace {

ScrambledLogFile& ProcessLog() {
    // Created on first use and kept until the process ends.
    static ScrambledLogFile log(GetProgramFolder() + L"\\jslog", BuildSettings::LogKey);
    return log;
}

}  // namespace

void WriteDebugLog(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::wstring message = FormatDebugMessage(format, args);
    va_end(args);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::wstring entry = FormatDebugEntry(now, message);
    ScrambledLogFile& log = ProcessLog();
    if (!log.IsOpen()) return;
    log.Write(entry);
}
