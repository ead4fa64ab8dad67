/*
 * Alternates two searches, one for the start of a piece and one for its end: "a,,b" split at ","
 * starts pieces at 0 and 3.
 */
#include "plugin/ui/SplitText.h"

size_t SplitText(const std::string& text, const std::string& delimiters, std::vector<std::string>& pieces) {
    size_t start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        const size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(delimiters, end);
    }
    return pieces.size();
}
