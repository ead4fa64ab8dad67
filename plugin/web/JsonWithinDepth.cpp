/*
 * Turns text into a rapidjson document while counting nesting. The reader sends its events through
 * a depth-counting handler into the document, whose Populate keeps the finished tree only if the
 * generator reports success. A handler that returns false stops the reader, so too deep a text and
 * malformed JSON end the same way: false and a null document.
 */
#include "plugin/web/JsonWithinDepth.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace {

// Passes the parser's events on to the document and refuses the one that opens a level
// too many; the parser then stops with an error.
class DepthLimit {
public:
    DepthLimit(rapidjson::Document& document, unsigned maxDepth) : document_(document), maxDepth_(maxDepth) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned i) { return document_.Uint(i); }
    bool Int64(int64_t i) { return document_.Int64(i); }
    bool Uint64(uint64_t i) { return document_.Uint64(i); }
    bool Double(double d) { return document_.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return document_.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return document_.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return document_.Key(s, n, copy); }
    bool StartObject() { return Enter() && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { return Leave() && document_.EndObject(members); }
    bool StartArray() { return Enter() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return Leave() && document_.EndArray(elements); }

private:
    // With maxDepth 2, "[[1]]" reaches depth 2 and passes; in "[[[" the third bracket makes it 3
    // and is refused before the document sees it.
    bool Enter() { return ++depth_ <= maxDepth_; }
    bool Leave() { return depth_-- > 0; }

    rapidjson::Document& document_;
    unsigned maxDepth_;
    unsigned depth_ = 0;
};

}  // namespace

bool ParseJsonWithinDepth(std::string_view text, rapidjson::Document& document, unsigned maxDepth) {
    // Populate returns the document, not the outcome, so the generator records it here.
    bool whole = false;
    auto generator = [&](rapidjson::Document& target) {
        // The stream is bounded by the size, so the text needs no terminating zero.
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
        DepthLimit limit(target, maxDepth);
        rapidjson::Reader reader;
        whole = !reader.Parse<rapidjson::kParseIterativeFlag>(input, limit).IsError();
        return whole;
    };
    document.SetNull();
    document.Populate(generator);
    if (!whole) document.SetNull();
    return whole;
}
