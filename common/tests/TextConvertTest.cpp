#include "common/TextConvert.h"

#include <gtest/gtest.h>

// Narrow text is code page 936 whatever the system's code page (tests/codepage runs other ones).
TEST(TextConvert, AnsiIsCodePage936) {
    EXPECT_EQ(WideToAnsi(L"加速"), std::string("\xBC\xD3\xCB\xD9"));
    EXPECT_EQ(AnsiToWide("\xBC\xD3\xCB\xD9"), std::wstring(L"加速"));
}

TEST(TextConvert, NarrowLiteralsAreAnsi) {
    // The build writes narrow literals in code page 936.
    EXPECT_EQ(std::string("加速"), std::string("\xBC\xD3\xCB\xD9"));
}

TEST(TextConvert, Utf8RoundTrips) {
    const std::string utf8 = "\xE5\x8A\xA0\xE9\x80\x9F ok";  // "加速 ok"
    EXPECT_EQ(Utf8ToWide(utf8), std::wstring(L"加速 ok"));
    EXPECT_EQ(WideToUtf8(L"加速 ok"), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), std::string("\xBC\xD3\xCB\xD9 ok"));
    EXPECT_EQ(AnsiToUtf8("\xBC\xD3\xCB\xD9 ok"), utf8);
}

TEST(TextConvert, EmptyAndEmbeddedTerminators) {
    EXPECT_EQ(AnsiToWide(""), L"");
    EXPECT_EQ(WideToAnsi(L""), "");
    EXPECT_EQ(Utf8ToAnsi(""), "");
    EXPECT_EQ(WideToAnsi(std::wstring_view(L"a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextConvert, MissingCharactersTakeTheDefaultReplacement) {
    // U+0E01 (Thai) has no code page 936 form; the system substitutes its default character.
    const std::string ansi = WideToAnsi(L"caf\u0E01");
    ASSERT_EQ(ansi.size(), 4u);
    EXPECT_EQ(ansi.substr(0, 3), "caf");
    EXPECT_NE(ansi[3], '\0');
}
