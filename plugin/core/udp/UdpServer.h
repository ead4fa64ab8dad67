// A small UDP server over Winsock: one socket, one receiving thread of its own, a
// connection id per remote endpoint, replies to a connection id. It hands every datagram
// to its listener on that thread.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "common/UniqueHandle.h"

class ScopedWinsock;

using UdpConnectionId = uint32_t;

// A remote endpoint: IPv4 address in network byte order, port in host byte order.
struct UdpEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

class UdpServer;

// Called on the server's thread. Results follow the convention: 0 handled.
class IUdpServerListener {
public:
    virtual ~IUdpServerListener() = default;
    virtual int OnReceive(UdpServer& server, UdpConnectionId connection, const uint8_t* data, int length) = 0;
};

class UdpServer {
public:
    static constexpr int MaxDatagram = 4096;
    // How long Stop waits for the receiving thread; it keeps handling sent messages meanwhile,
    // so a listener that is sending to the stopping thread's windows can finish.
    static constexpr DWORD StopWaitMs = 5000;
    // Endpoints remembered at most. A reply goes out while its datagram is being handled, so
    // only recent senders need their ids; without a bound every new source port (any host
    // can send here) would stay in the tables for the life of the process.
    static constexpr size_t MaxEndpoints = 64;

    explicit UdpServer(IUdpServerListener& listener);
    ~UdpServer();  // stops
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Binds `address` (dotted IPv4, e.g. "0.0.0.0") and `port` and starts the thread. On a
    // failure returns false and keeps the Winsock error for LastError (WSAEADDRINUSE when
    // the port is taken).
    bool Start(const char* address, uint16_t port);
    // False when the receiving thread had not ended within StopWaitMs (a listener stuck
    // elsewhere than in a send to this thread).
    bool Stop();
    bool IsRunning() const;
    int LastError() const { return lastError_; }
    uint16_t Port() const { return port_; }

    // Sends to the endpoint of `connection`; false when unknown or the send failed.
    bool Send(UdpConnectionId connection, const uint8_t* data, int length);
    // The remote endpoint of `connection`.
    bool RemoteAddress(UdpConnectionId connection, UdpEndpoint& endpoint) const;
    // How many endpoints are remembered now (at most MaxEndpoints).
    size_t EndpointCount() const;

private:
    static DWORD WINAPI ReceiveThread(void* server);
    void ReceiveLoop();
    UdpConnectionId ConnectionFor(const UdpEndpoint& from);

    IUdpServerListener& listener_;
    static constexpr uintptr_t NoSocket = ~static_cast<uintptr_t>(0);  // INVALID_SOCKET
    uintptr_t socket_ = NoSocket;  // a SOCKET; kept as a number so this header needs no Winsock
    UniqueHandle thread_;
    std::unique_ptr<ScopedWinsock> winsock_;  // from the first start to the stop
    int lastError_ = 0;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;  // guards the endpoint tables
    std::map<uint64_t, UdpConnectionId> idsByEndpoint_;
    std::map<UdpConnectionId, UdpEndpoint> endpointsById_;
    std::deque<UdpConnectionId> idsInArrivalOrder_;  // the oldest is forgotten first
    UdpConnectionId nextId_ = 1;
};
