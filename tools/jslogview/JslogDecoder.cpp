/*
 * Feed unscrambles bytes into pending_, TakeLines cuts finished lines from it, and ToUtf8 converts
 * each line whole. Since pending_ stays in the writer's code page, a multibyte character split
 * between two Feed calls is joined before conversion.
 */
#include "tools/jslogview/JslogDecoder.h"

#include <windows.h>

#include <algorithm>

namespace {

std::string ToUtf8(unsigned codePage, const std::string& text) {
    // MultiByteToWideChar treats a zero length as an error.
    if (text.empty()) return {};
    const int wideLength = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

JslogDecoder::JslogDecoder(unsigned char key, unsigned codePage) : key_(key), codePage_(codePage) {}

std::vector<std::string> JslogDecoder::Feed(const std::string& bytes) {
    for (char c : bytes) {
        pending_ += (c == '\r' || c == '\n') ? c : static_cast<char>(static_cast<unsigned char>(c) ^ key_);
    }
    return TakeLines(false);
}

std::vector<std::string> JslogDecoder::Finish() { return TakeLines(true); }

std::vector<std::string> JslogDecoder::TakeLines(bool all) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = pending_.find('\n', start);
        // Without a line feed the rest waits for the next Feed, unless Finish asks for it as a
        // last line.
        if (end == std::string::npos) {
            if (!all) break;
            end = pending_.size();
        }
        std::string line = pending_.substr(start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (!line.empty()) lines.push_back(ToUtf8(codePage_, line));
        start = end + 1;
        if (start >= pending_.size()) break;
    }
    // After "ab\ncd", Feed has start 3 and keeps "cd"; Finish then takes "cd" with start one past
    // the end, hence the clamp.
    pending_.erase(0, std::min(start, pending_.size()));
    return lines;
}
