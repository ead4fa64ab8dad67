// The substitute's datagrams against the channel's fixture: what it sends and how it reads
// the plug-in's answer, with no plug-in code in this program.
#include "peers/dialer/DialerWire.h"

#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "tests/support/DialerDatagramFixture.h"

namespace {

using namespace DialerDatagramFixture;

// Sends the fixture's values through the builder for their type. An unknown type gives an empty
// vector, which fails the comparison unless the fixture's bytes are empty as well.
std::vector<uint8_t> Written(const FromDialer& d) {
    switch (d.type) {
    case 1: return DialerWire::Query();
    case 2: return DialerWire::State(static_cast<uint8_t>(d.value));
    case 3: return DialerWire::Text(d.text);
    case 4: return DialerWire::Ping(static_cast<uint8_t>(d.value));
    default: return {};
    }
}

// Taken from the fixture and not from BuildMask, so the reply tests do not depend on what
// BuildMask returns.
const DialerWire::Mask FixtureMask = {Mask[0], Mask[1], Mask[2], Mask[3]};

}  // namespace

TEST(DialerWire, EveryDatagramAsTheFixtureHasIt) {
    for (const FromDialer& d : Datagrams()) EXPECT_EQ(Written(d), d.bytes) << d.what;
}

TEST(DialerWire, LongestTextStopsAt255Bytes) {
    const std::vector<uint8_t> datagram = DialerWire::Text(std::wstring(200, L'\u4E2D'));
    // 200 characters are 400 bytes, capped at 255; the two header bytes bring the datagram to 257.
    ASSERT_EQ(datagram.size(), 257u);
    EXPECT_EQ(datagram[0], 3);
    EXPECT_EQ(datagram[1], 255);
    EXPECT_EQ(datagram[2], 0x2D);
    EXPECT_EQ(datagram[3], 0x4E);
    // Index 256 is payload byte 254. The 127 whole characters before it fill bytes 0 to 253, so
    // this is a low byte whose high byte was cut.
    EXPECT_EQ(datagram[256], 0x2D) << "the 128th character's low byte ends the payload";
}

TEST(DialerWire, ReadsEveryFixtureReply) {
    for (const TimeReplyCase& c : TimeReplies) {
        const std::vector<uint8_t> reply = TimeReplyBytes(c);
        // A start value that would show up if ReadReply returned true without storing anything.
        uint32_t seconds = 12345;
        ASSERT_TRUE(DialerWire::ReadReply(reply.data(), reply.size(), FixtureMask, seconds)) << c.seconds;
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(DialerWire, RefusesWhatIsNotAReply) {
    const std::vector<uint8_t> reply = TimeReplyBytes(TimeReplies[0]);
    uint32_t seconds = 7;
    // The bytes are intact and only the stated length is wrong, so the refusal comes from the
    // length check.
    EXPECT_FALSE(DialerWire::ReadReply(reply.data(), 255, FixtureMask, seconds)) << "one byte short";
    std::vector<uint8_t> longer = reply;
    longer.push_back(0);
    EXPECT_FALSE(DialerWire::ReadReply(longer.data(), longer.size(), FixtureMask, seconds)) << "one byte long";
    // Flipping the lowest bit of the third mask byte leaves type and length readable but turns
    // 3600 (0x0E10) into 3601 (0x0E11).
    const DialerWire::Mask other = {Mask[0], Mask[1], static_cast<uint8_t>(Mask[2] ^ 1), Mask[3]};
    EXPECT_TRUE(DialerWire::ReadReply(reply.data(), reply.size(), other, seconds))
        << "a header that still reads 1, 4 under another third byte";
    EXPECT_EQ(seconds, 3601u) << "the third mask byte covers the seconds' low byte";
    const DialerWire::Mask none = {0, 0, 0, 0};
    EXPECT_FALSE(DialerWire::ReadReply(reply.data(), reply.size(), none, seconds)) << "a masked header read unmasked";
    // The value is still the one stored by the successful read above, as ReadReply assigns it only
    // after its checks.
    EXPECT_EQ(seconds, 3601u) << "a refused reply leaves the value alone";
}

TEST(DialerWire, BuildMaskIsTheSetting) {
    const DialerWire::Mask mask = DialerWire::BuildMask();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mask[i], BuildSettings::UdpMask[i]);
}
