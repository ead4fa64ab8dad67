// Turns the bytes of a plug-in "jslog" file into its text lines: unscrambles every byte but
// CR and LF with the build's key, converts the writer's code page (936 unless told
// otherwise) to UTF-8 and drops the empty lines
// the log's line ends leave between entries. Bytes may arrive in pieces (a file still being
// written); a line is given out once its line feed has arrived.
#pragma once

#include <string>
#include <vector>

#include "common/TextConvert.h"

class JslogDecoder {
public:
    static constexpr unsigned DefaultCodePage = NarrowCodePage;  // the plug-in's on every system

    explicit JslogDecoder(unsigned char key, unsigned codePage = DefaultCodePage);
    std::vector<std::string> Feed(const std::string& bytes);  // complete lines, UTF-8, no line end
    std::vector<std::string> Finish();                        // whatever is left, as a last line
    void Reset() { pending_.clear(); }                        // drops a line not yet complete

private:
    std::vector<std::string> TakeLines(bool all);

    unsigned char key_;
    unsigned codePage_;
    std::string pending_;
};
