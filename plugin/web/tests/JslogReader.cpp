#include "plugin/web/tests/JslogReader.h"

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "tests/support/TestPaths.h"

std::string ReadJslog(const std::wstring& folder) {
    std::string bytes = ReadFileBytes((folder.empty() ? TestExeFolder() : folder) + L"jslog");
    for (char& c : bytes)
        if (c != '\r' && c != '\n') c = static_cast<char>(c ^ BuildSettings::LogKey);
    return bytes;
}

namespace {

// Bytes whose scrambled value is CR or LF cannot be told apart from line ends in the file
// with some keys; comparisons leave them and all line ends out.
std::string WithoutLineEnds(const std::string& text, bool scrambledToo) {
    std::string out;
    for (char c : text) {
        const char scrambled = static_cast<char>(c ^ BuildSettings::LogKey);
        if (c == '\r' || c == '\n') continue;
        if (scrambledToo && (scrambled == '\r' || scrambled == '\n')) continue;
        out += c;
    }
    return out;
}

}  // namespace

size_t JslogCount(const std::wstring& text, const std::wstring& folder) {
    const std::string log = WithoutLineEnds(ReadJslog(folder), false);
    const std::string needle = WithoutLineEnds(WideToAnsi(text), true);
    size_t count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + needle.size())) ++count;
    return count;
}

bool JslogContains(const std::wstring& line, const std::wstring& folder) {
    return JslogCount(line, folder) > 0;
}
