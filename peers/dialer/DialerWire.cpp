/*
 * Builds the datagrams that go to the plug-in and decodes its answer to a time query. Each sender
 * hands its payload to WithPayload, which writes the header and payload unmasked. ReadReply works
 * on a private copy, removes the mask and checks the header before it gives out the seconds. No
 * state is kept between calls.
 */
#include "peers/dialer/DialerWire.h"

#include <cstring>

#include "BuildSettings.h"

namespace DialerWire {

namespace {

// The length must fit its one-byte field: Text caps it at 255, the other senders pass 0 or 1.
std::vector<uint8_t> WithPayload(Type type, const uint8_t* payload, size_t length) {
    std::vector<uint8_t> datagram(OutPayload.offset + length);
    datagram[OutType.offset] = type;
    datagram[OutLength.offset] = static_cast<uint8_t>(length);
    if (length) std::memcpy(datagram.data() + OutPayload.offset, payload, length);
    return datagram;
}

}  // namespace

Mask BuildMask() {
    return {BuildSettings::UdpMask[0], BuildSettings::UdpMask[1], BuildSettings::UdpMask[2], BuildSettings::UdpMask[3]};
}

std::vector<uint8_t> Query() { return WithPayload(TimeQuery, nullptr, 0); }
std::vector<uint8_t> State(uint8_t state) { return WithPayload(ConnectionState, &state, 1); }
std::vector<uint8_t> Ping(uint8_t milliseconds) { return WithPayload(RoundTrip, &milliseconds, 1); }

std::vector<uint8_t> Text(const std::wstring& text) {
    size_t bytes = text.size() * 2;
    // 200 characters make 400 bytes, cut to 255; being odd, that leaves the last character without
    // its high byte.
    if (bytes > LongestText) bytes = LongestText;
    std::vector<uint8_t> utf16(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        utf16[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        utf16[2 * i + 1] = static_cast<uint8_t>((text[i] >> 8) & 0xFF);
    }
    return WithPayload(StatusText, utf16.data(), bytes);
}

bool ReadReply(const uint8_t* data, size_t length, const Mask& mask, uint32_t& seconds) {
    if (length != ReplySize) return false;
    uint8_t plain[ReplySize];
    std::memcpy(plain, data, ReplySize);
    for (size_t i = 0; i < MaskedBytes; ++i) plain[i] ^= mask[i];
    if (plain[ReplyType.offset] != 1 || plain[ReplyLength.offset] != 4) return false;
    uint32_t value = 0;
    // Bytes 10 0E 00 00 (hex) give 0x0E10, 3600 seconds.
    for (size_t i = 0; i < ReplySeconds.size; ++i) value |= static_cast<uint32_t>(plain[ReplySeconds.offset + i]) << (8 * i);
    seconds = value;
    return true;
}

}  // namespace DialerWire
