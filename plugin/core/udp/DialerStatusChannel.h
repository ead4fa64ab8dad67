// The status channel as the plug-in's controller owns it: the listener and the server on port 23537,
// started during initialisation and stopped before the controller goes. A port that is taken
// leaves a log line and a plug-in without dialer reports.
#pragma once

#include <memory>

#include "plugin/core/udp/DialerStatusListener.h"

class DialerStatusChannel {
public:
    // The host is called on the thread `poster` queues to (the main window's).
    DialerStatusChannel(IDialerStatusHost& host, UiPoster poster);
    ~DialerStatusChannel();  // stops

    // Binds "0.0.0.0" and `port`; on failure logs it and returns false.
    bool Start(uint16_t port = DialerStatusPort);
    // Stops the server: nothing reaches the host afterwards, not even what was received.
    void Stop();
    bool IsRunning() const { return server_.IsRunning(); }

private:
    LocalAddresses localAddresses_;
    DialerStatusListener listener_;
    UdpServer server_;
};
