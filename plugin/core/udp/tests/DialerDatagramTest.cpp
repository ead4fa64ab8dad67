/*
 * Pins the bytes of the dialer's datagrams in both directions: time replies are built, compared
 * and read back, status texts are decoded from raw payloads, and the datagrams a dialer sends are
 * built and compared. A time reply is 256 bytes: type 1, length 4, the seconds as four
 * little-endian bytes, then zeros, with the four mask bytes XORed over bytes 0 to 3 only. No
 * socket is involved.
 */
#include "plugin/core/udp/DialerDatagram.h"

#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "tests/support/DialerDatagramFixture.h"

namespace {

// Four different bytes, so a mask byte applied at the wrong position changes the result.
const UdpMaskBytes Mask = {0x5A, 0x3C, 0x96, 0xE1};

}  // namespace

TEST(TimeReply, ThirtySixHundredSecondsByteForByte) {
    const TimeReply reply = BuildTimeReply(3600, Mask);
    // 3600 = 0x00000E10, little-endian 10 0E 00 00; bytes 0 to 3 masked, 4 and 5 as they are.
    const uint8_t head[6] = {1 ^ 0x5A, 4 ^ 0x3C, 0x10 ^ 0x96, 0x0E ^ 0xE1, 0x00, 0x00};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reply[i], head[i]) << "byte " << i;
    for (size_t i = 6; i < reply.size(); ++i) ASSERT_EQ(reply[i], 0) << "byte " << i;
    EXPECT_EQ(reply.size(), 256u);
}

TEST(TimeReply, HighBytesAreSentUnmasked) {
    // Little-endian this is D4 C3 B2 A1: the first two land on bytes 2 and 3 and are masked, the
    // last two on bytes 4 and 5 and are not.
    const TimeReply reply = BuildTimeReply(0xA1B2C3D4u, Mask);
    EXPECT_EQ(reply[2], 0xD4 ^ 0x96);
    EXPECT_EQ(reply[3], 0xC3 ^ 0xE1);
    EXPECT_EQ(reply[4], 0xB2);
    EXPECT_EQ(reply[5], 0xA1);
}

TEST(TimeReply, ReadsBackWithTheSameMaskOnly) {
    // 65535 and 65536 lie on either side of the masked half: FF FF 00 00 fills bytes 2 and 3,
    // while 00 00 01 00 moves on to byte 4.
    struct Case {
        uint32_t seconds;
    } cases[] = {{0}, {1}, {3600}, {65535}, {65536}, {0xFFFFFFFFu}};
    for (const Case& c : cases) {
        const TimeReply reply = BuildTimeReply(c.seconds, Mask);
        // A start value that is none of the cases, so a read that succeeds without storing its
        // result is noticed.
        uint32_t read = 12345;
        ASSERT_TRUE(ReadTimeReply(reply.data(), reply.size(), Mask, read));
        EXPECT_EQ(read, c.seconds);
        const UdpMaskBytes other = {0, 0, 0, 0};
        EXPECT_FALSE(ReadTimeReply(reply.data(), reply.size(), other, read));
        EXPECT_FALSE(ReadTimeReply(reply.data(), 255, Mask, read));
    }
}

TEST(TimeReply, BuildMaskIsTheSetting) {
    const UdpMaskBytes mask = BuildUdpMask();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mask[i], BuildSettings::UdpMask[i]);
}

TEST(StatusText, PayloadsOfEveryShape) {
    const std::wstring hello = L"已连接 ok";
    const auto* bytes = reinterpret_cast<const uint8_t*>(hello.c_str());
    const size_t helloBytes = hello.size() * 2;
    struct Case {
        const char* what;
        size_t declared;
        size_t received;
        std::wstring expected;
    } cases[] = {
        {"whole", helloBytes, helloBytes, hello},
        // The last character's low byte stays, its high byte is the buffer's zero: 'k' survives.
        {"odd length", helloBytes - 1, helloBytes, hello},
        {"declared beyond what arrived is clipped", 200, 4, hello.substr(0, 2)},
        {"nothing declared", 0, helloBytes, L""},
        {"nothing arrived", 10, 0, L""},
    };
    // The smaller of the declared and received counts decides: 200 declared with 4 received gives
    // 4 bytes, two characters.
    for (const Case& c : cases) EXPECT_EQ(StatusTextFromPayload(bytes, c.declared, c.received), c.expected) << c.what;
    // A wide character cut in half keeps only its low byte (U+5B57 becomes U+0057), still terminated.
    const std::wstring cut = L"ab\u5B57";
    // The first five of the six bytes are 61 00 62 00 57; the lone 57 gets a zero high byte and
    // reads as 'W'.
    EXPECT_EQ(StatusTextFromPayload(reinterpret_cast<const uint8_t*>(cut.c_str()), 5, 6), L"abW");
}

TEST(StatusText, AtMost255BytesEvenFromALongerDatagram) {
    std::vector<uint8_t> payload(600);
    for (size_t i = 0; i < payload.size(); i += 2) {
        payload[i] = 'A';
        payload[i + 1] = 0;
    }
    // 255 bytes: 127 whole characters and the low byte of the 128th.
    EXPECT_EQ(StatusTextFromPayload(payload.data(), 255, payload.size()), std::wstring(128, L'A'));
}

TEST(Datagrams, AsTheDialerSendsThem) {
    EXPECT_EQ(StateDatagram(DatagramConnectionState, 2), (std::vector<uint8_t>{2, 1, 2}));
    EXPECT_EQ(StateDatagram(DatagramRoundTrip, 130), (std::vector<uint8_t>{4, 1, 130}));
    EXPECT_EQ(TimeQueryDatagram(), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(TextDatagram(L"ab"), (std::vector<uint8_t>{3, 4, 'a', 0, 'b', 0}));
    // 200 characters are 400 bytes, but the length field is one byte, so the text is cut at 255
    // and the two header bytes make 257.
    const std::vector<uint8_t> longest = TextDatagram(std::wstring(200, L'x'));
    EXPECT_EQ(longest.size(), 257u);
    EXPECT_EQ(longest[1], 255);
}

TEST(TimeReply, TheChannelFixtureByteForByte) {
    const UdpMaskBytes mask = {DialerDatagramFixture::Mask[0], DialerDatagramFixture::Mask[1],
                               DialerDatagramFixture::Mask[2], DialerDatagramFixture::Mask[3]};
    for (const auto& c : DialerDatagramFixture::TimeReplies) {
        const TimeReply reply = BuildTimeReply(c.seconds, mask);
        EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.end()), DialerDatagramFixture::TimeReplyBytes(c)) << c.seconds;
    }
}
