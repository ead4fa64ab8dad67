#pragma once

#include <string>
#include <vector>

// Appends to `pieces` every non-empty run of `text` between characters of `delimiters`
// (leading, trailing and repeated delimiters are skipped). The list is not emptied first;
// returns its size afterwards.
size_t SplitText(const std::string& text, const std::string& delimiters, std::vector<std::string>& pieces);
