#include "plugin/core/udp/DialerStatusListener.h"

DialerStatusListener::DialerStatusListener(IDialerStatusHost& host, SenderCheck isLocalSender, const UdpMaskBytes& mask)
    : host_(host), isLocalSender_(std::move(isLocalSender)), mask_(mask) {}

int DialerStatusListener::OnReceive(UdpServer& server, UdpConnectionId connection, const uint8_t* data, int length) {
    UdpEndpoint from;
    // Only the dialer on this machine speaks here; a host on the network must not move the display.
    if (!server.RemoteAddress(connection, from) || !isLocalSender_(from.address)) return 0;
    if (length < 2) return 0;  // not even the type and the length
    switch (data[0]) {
    case DatagramTimeQuery: {
        const TimeReply reply = BuildTimeReply(host_.RemainingSeconds(), mask_);
        server.Send(connection, reply.data(), static_cast<int>(reply.size()));  // a failed reply is not retried
        break;
    }
    case DatagramConnectionState:
        if (length >= 3) host_.OnConnectionState(data[2]);
        break;
    case DatagramStatusText:
        host_.OnStatusText(StatusTextFromPayload(data + 2, data[1], static_cast<size_t>(length - 2)));
        break;
    case DatagramRoundTrip:
        if (length >= 3) host_.OnRoundTrip(data[2]);
        break;
    default:
        break;
    }
    return 0;
}
