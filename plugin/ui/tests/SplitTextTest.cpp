/*
 * Runs SplitText over a table of inputs and checks both the pieces and the returned number. Runs
 * of delimiters, and delimiters at either end, give no empty pieces.
 */
#include "plugin/ui/SplitText.h"

#include <gtest/gtest.h>

TEST(SplitText, Cases) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> expected;
    };
    // Each character of delimiters cuts on its own: ",; " splits "a, b;;c" at four places and
    // still yields three pieces.
    const Case cases[] = {
        {"wndname:Marlo", ":", {"wndname", "Marlo"}},
        {"  one  two  ", " ", {"one", "two"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"word", " ", {"word"}},
        {"a, b;;c", ",; ", {"a", "b", "c"}},
        {"wndname:\xBC\xD3\xCB\xD9 uid:42", " ", {"wndname:\xBC\xD3\xCB\xD9", "uid:42"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        EXPECT_EQ(SplitText(c.text, c.delimiters, pieces), c.expected.size()) << c.text;
        EXPECT_EQ(pieces, c.expected) << c.text;
    }
}

TEST(SplitText, AppendsToTheCallersList) {
    std::vector<std::string> pieces = {"kept"};
    // The result is the size of the whole list: "kept" plus two new pieces is 3.
    EXPECT_EQ(SplitText("x y", " ", pieces), 3u);
    EXPECT_EQ(pieces.front(), "kept");
}
