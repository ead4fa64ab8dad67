// The datagrams between the dialer and the plug-in on UDP port 23537. From the dialer:
// type (1 byte), payload length (1 byte, used by type 3), payload. To the dialer, the reply
// to a remaining-time query: 256 bytes, the first four masked with the build's mask.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "common/Contract.h"  // DialerStatusPort

enum DialerDatagramType : uint8_t {
    DatagramTimeQuery = 1,
    DatagramConnectionState = 2,
    DatagramStatusText = 3,
    DatagramRoundTrip = 4,
};

inline constexpr size_t TimeReplyBytes = 256;
using TimeReply = std::array<uint8_t, TimeReplyBytes>;
using UdpMaskBytes = std::array<uint8_t, 4>;

// The build's mask (a setting shared with the dialer).
UdpMaskBytes BuildUdpMask();

// 1 and 4, then the seconds little-endian; bytes 0 to 3 masked, the rest as is.
TimeReply BuildTimeReply(uint32_t remainingSeconds, const UdpMaskBytes& mask);
// The seconds from a reply, or false when it is not one (length or masked header).
bool ReadTimeReply(const uint8_t* data, size_t length, const UdpMaskBytes& mask, uint32_t& seconds);

// A datagram as the dialer sends it.
std::vector<uint8_t> StateDatagram(uint8_t type, uint8_t value);   // types 2 and 4
std::vector<uint8_t> TextDatagram(const std::wstring& text);       // type 3, at most 255 bytes
std::vector<uint8_t> TimeQueryDatagram();                          // type 1

// A type 3 payload as a terminated UTF-16 text: at most the bytes received, at most 255,
// read from a zero-filled buffer of 1024 bytes.
std::wstring StatusTextFromPayload(const uint8_t* payload, size_t declaredLength, size_t receivedLength);
