/*
 * Builds and reads the status datagrams as plain bytes, without sockets or state, so both ends of
 * the channel can share the layout. The mask is applied with XOR, which is why building and
 * reading a reply use the same operation.
 */
#include "plugin/core/udp/DialerDatagram.h"

#include <cstring>

#include "BuildSettings.h"

UdpMaskBytes BuildUdpMask() {
    return {BuildSettings::UdpMask[0], BuildSettings::UdpMask[1], BuildSettings::UdpMask[2], BuildSettings::UdpMask[3]};
}

TimeReply BuildTimeReply(uint32_t remainingSeconds, const UdpMaskBytes& mask) {
    TimeReply reply{};
    reply[0] = 1;
    reply[1] = 4;
    for (int i = 0; i < 4; ++i) reply[2 + i] = static_cast<uint8_t>(remainingSeconds >> (8 * i));
    // Covers the two header bytes and the low half of the seconds; bytes 4 and 5 stay plain.
    for (int i = 0; i < 4; ++i) reply[i] ^= mask[i];
    return reply;
}

bool ReadTimeReply(const uint8_t* data, size_t length, const UdpMaskBytes& mask, uint32_t& seconds) {
    if (length != TimeReplyBytes) return false;
    uint8_t head[6];
    std::memcpy(head, data, 6);
    for (int i = 0; i < 4; ++i) head[i] ^= mask[i];
    if (head[0] != 1 || head[1] != 4) return false;
    seconds = 0;
    for (int i = 0; i < 4; ++i) seconds |= static_cast<uint32_t>(head[2 + i]) << (8 * i);
    return true;
}

std::vector<uint8_t> StateDatagram(uint8_t type, uint8_t value) {
    return {type, 1, value};
}

std::vector<uint8_t> TextDatagram(const std::wstring& text) {
    size_t bytes = text.size() * sizeof(wchar_t);
    // The length field is one byte, so 128 characters, 256 bytes, are cut to 255.
    if (bytes > 255) bytes = 255;
    std::vector<uint8_t> datagram(2 + bytes);
    datagram[0] = DatagramStatusText;
    datagram[1] = static_cast<uint8_t>(bytes);
    if (bytes) std::memcpy(datagram.data() + 2, text.data(), bytes);
    return datagram;
}

std::vector<uint8_t> TimeQueryDatagram() {
    return {DatagramTimeQuery, 0};
}

std::wstring StatusTextFromPayload(const uint8_t* payload, size_t declaredLength, size_t receivedLength) {
    wchar_t buffer[1024 / sizeof(wchar_t)] = {};
    size_t bytes = declaredLength < receivedLength ? declaredLength : receivedLength;
    // With 10 bytes declared and 6 received, 6 are copied. The cap keeps the copy well inside the
    // buffer, whose remaining zeros end the string.
    if (bytes > 255) bytes = 255;
    std::memcpy(buffer, payload, bytes);
    return std::wstring(buffer);
}
