#include "plugin/web/tests/JslogReader.h"

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "tests/support/TestPaths.h"

std::string ReadJslog() {
    std::string bytes = ReadFileBytes(TestExeFolder() + L"jslog");
    for (char& c : bytes)
        if (c != '\r' && c != '\n') c = static_cast<char>(c ^ BuildSettings::LogKey);
    return bytes;
}

size_t JslogCount(const std::wstring& text) {
    const std::string log = ReadJslog();
    const std::string needle = WideToAnsi(text);
    size_t count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + needle.size())) ++count;
    return count;
}

bool JslogContains(const std::wstring& line) {
    return JslogCount(line) > 0;
}
