// The dialer's side of the status channel to the plug-in (UDP 23537), laid out here from the
// channel's contract and nowhere else: the substitute shares no datagram code with the
// plug-in, so a layout mistake on either side is a difference a test can see.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace DialerWire {

inline constexpr uint16_t StatusPort = 23537;

enum Type : uint8_t {
    TimeQuery = 1,
    ConnectionState = 2,
    StatusText = 3,
    RoundTrip = 4,
};

// A field of a datagram: its name and where it lies.
struct Field {
    const char* name;
    size_t offset;
    size_t size;
};

// To the plug-in: the type, the payload's length in bytes (read for type 3), the payload
// (one byte for types 2 and 4, the UTF-16 text for type 3, none for type 1).
inline constexpr Field OutType = {"type", 0, 1};
inline constexpr Field OutLength = {"payload length", 1, 1};
inline constexpr Field OutPayload = {"payload", 2, 0};
inline constexpr size_t LongestText = 255;  // bytes: the length field's limit

// From the plug-in, answering a time query: always 256 bytes.
inline constexpr size_t ReplySize = 256;
inline constexpr Field ReplyType = {"type (1)", 0, 1};
inline constexpr Field ReplyLength = {"length (4)", 1, 1};
inline constexpr Field ReplySeconds = {"seconds left, little-endian", 2, 4};
// Only the first four bytes are masked: the type, the length and the seconds' two low bytes.
inline constexpr size_t MaskedBytes = 4;

using Mask = std::array<uint8_t, 4>;

// The mask this build's programs share (a build setting).
Mask BuildMask();

std::vector<uint8_t> Query();
std::vector<uint8_t> State(uint8_t state);
std::vector<uint8_t> Ping(uint8_t milliseconds);
// At most 255 bytes of the text's UTF-16 form, no terminator.
std::vector<uint8_t> Text(const std::wstring& text);

// The seconds of a reply, or false when the bytes are not a reply under this mask.
bool ReadReply(const uint8_t* data, size_t length, const Mask& mask, uint32_t& seconds);

}  // namespace DialerWire
