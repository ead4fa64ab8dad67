// The plug-in's listener on the dialer's status channel: types 1 to 4 turned into a reply
// (the remaining time), the connection state, the status text (also copied to the client)
// and the round-trip time. Datagrams from senders outside this machine, and datagrams shorter
// than the fields they need, are ignored.
#pragma once

#include <functional>
#include <string>

#include "plugin/core/udp/DialerDatagram.h"
#include "plugin/core/udp/LocalAddresses.h"
#include "plugin/core/udp/UdpServer.h"

// What the listener hands on; the plug-in's controller implements it. Calls come on the server's
// owner's thread (the UI thread).
class IDialerStatusHost {
public:
    virtual ~IDialerStatusHost() = default;
    // PM_DIALER_STATUS kind 1 with the value.
    virtual void OnConnectionState(int value) = 0;
    // PM_DIALER_STATUS kind 2 with the text; then the copy-data message with the
    // same text to the client window (SendStatusTextToClient in ClientCopyData.h).
    virtual void OnStatusText(const std::wstring& text) = 0;
    // PM_DIALER_STATUS kind 3 with the milliseconds.
    virtual void OnRoundTrip(int milliseconds) = 0;
    // The low 32 bits of LoginDlg::GetRemainingSeconds.
    virtual uint32_t RemainingSeconds() = 0;
};

class DialerStatusListener : public IUdpServerListener {
public:
    // Whether a sender is this machine (LocalAddresses::IsLocal in the program).
    // The address is IPv4 in network byte order.
    using SenderCheck = std::function<bool(uint32_t address)>;

    DialerStatusListener(IDialerStatusHost& host, SenderCheck isLocalSender, const UdpMaskBytes& mask);

    int OnReceive(UdpServer& server, UdpConnectionId connection, const uint8_t* data, int length) override;

private:
    IDialerStatusHost& host_;
    SenderCheck isLocalSender_;
    UdpMaskBytes mask_;
};
