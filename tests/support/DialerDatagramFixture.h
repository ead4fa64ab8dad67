// The datagrams of the dialer's status channel (UDP 23537) byte for byte, written down once
// from the contract and checked against both ends: the plug-in's listener (which reads the
// dialer's datagrams and answers the time query) and the dialer substitute (which writes them
// and reads the answer). Neither end's code is used to make these bytes, so a layout mistake
// in either shows up as a difference here.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace DialerDatagramFixture {

// What a datagram from the dialer says.
struct FromDialer {
    const char* what;
    std::vector<uint8_t> bytes;
    int type;            // 1 time query, 2 connection state, 3 status text, 4 round-trip time
    int value;           // types 2 and 4
    std::wstring text;   // type 3
};

inline const std::vector<FromDialer>& Datagrams() {
    static const std::vector<FromDialer> all = {
        {"time query", {0x01, 0x00}, 1, 0, L""},
        {"not connected", {0x02, 0x01, 0x00}, 2, 0, L""},
        {"connected", {0x02, 0x01, 0x01}, 2, 1, L""},
        {"accelerated", {0x02, 0x01, 0x02}, 2, 2, L""},
        // "已连接" is U+5DF2 U+8FDE U+63A5, little-endian UTF-16, no terminator: the length says where it ends.
        {"status text", {0x03, 0x06, 0xF2, 0x5D, 0xDE, 0x8F, 0xA5, 0x63}, 3, 0, L"已连接"},
        {"status text with ASCII", {0x03, 0x04, 0x6F, 0x00, 0x6B, 0x00}, 3, 0, L"ok"},
        {"round trip 130 ms", {0x04, 0x01, 0x82}, 4, 130, L""},
        {"round trip 0 ms", {0x04, 0x01, 0x00}, 4, 0, L""},
        {"round trip 255 ms", {0x04, 0x01, 0xFF}, 4, 255, L""},
    };
    return all;
}

// The mask these replies are made with (the build's own mask is a setting; the layout is the same).
inline constexpr uint8_t Mask[4] = {0x5A, 0x3C, 0x96, 0xE1};

// The reply to a time query: 256 bytes; 1 and 4, then the seconds little-endian; bytes 0 to 3
// XOR-ed with the mask, bytes 4 and 5 as they are, the rest zero.
struct TimeReplyCase {
    uint32_t seconds;
    uint8_t head[6];
};

inline constexpr TimeReplyCase TimeReplies[] = {
    // 3600 = 0x00000E10
    {3600, {0x01 ^ 0x5A, 0x04 ^ 0x3C, 0x10 ^ 0x96, 0x0E ^ 0xE1, 0x00, 0x00}},
    // 299 = 0x0000012B: under five minutes
    {299, {0x5B, 0x38, 0xBD, 0xE0, 0x00, 0x00}},
    // 0xA1B2C3D4: the two high bytes travel unmasked
    {0xA1B2C3D4u, {0x5B, 0x38, 0x42, 0x22, 0xB2, 0xA1}},
    {0, {0x5B, 0x38, 0x96, 0xE1, 0x00, 0x00}},
};

inline std::vector<uint8_t> TimeReplyBytes(const TimeReplyCase& c) {
    std::vector<uint8_t> bytes(256, 0);
    for (int i = 0; i < 6; ++i) bytes[i] = c.head[i];
    return bytes;
}

}  // namespace DialerDatagramFixture
