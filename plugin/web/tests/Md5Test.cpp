/*
 * Compares Md5Hex with fixed digests, then checks that a zero byte inside the input is hashed and
 * does not end it.
 */
#include "plugin/web/Md5.h"

#include <gtest/gtest.h>

struct Md5Case {
    const char* text;
    const char* digest;
};

// RFC 1321, appendix A.5, and a text in code page 936.
TEST(Md5Hex, MatchesTheReferenceDigests) {
    // The 62-byte text has no room left in its 64-byte block for the padding byte and the 8-byte
    // length, so it needs a second block.
    const Md5Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"\xBC\xD3\xCB\xD9", "f0ccd68ab274454314b6e373d3ffc4e6"},
    };
    for (const Md5Case& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5Hex, HashesEveryByteIncludingZeros) {
    // The length 3 keeps the zero and the b in the view; without it the view would stop at the
    // zero.
    EXPECT_EQ(Md5Hex(std::string_view("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
    EXPECT_NE(Md5Hex(std::string_view("a\0b", 3)), Md5Hex("a"));
}
