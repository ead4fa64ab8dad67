/*
 * Splits the line at spaces and the matching tokens at colons, and keeps the piece that follows a
 * key.
 */
#include "plugin/core/app/CommandLine.h"

#include <vector>

#include "plugin/ui/SplitText.h"

namespace {

// The second piece of a token made of exactly two ":"-pieces.
bool SecondOfTwo(const std::string& token, std::string& value) {
    std::vector<std::string> pieces;
    if (SplitText(token, ":", pieces) != 2) return false;
    value = pieces[1];
    return true;
}

}  // namespace

CommandLineValues ParseCommandLine(const std::string& line) {
    CommandLineValues values;
    std::vector<std::string> tokens;
    SplitText(line, " ", tokens);
    for (const std::string& token : tokens) {
        // A "wndname" token that does not split in two falls through to the "uid" test instead of
        // ending its turn.
        if (token.find("wndname") != std::string::npos && SecondOfTwo(token, values.clientTitle)) continue;
        if (token.find("uid") != std::string::npos) SecondOfTwo(token, values.userId);
    }
    return values;
}
