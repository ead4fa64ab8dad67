// A small UDP server over Winsock: one socket, one receiving worker, a connection id per
// remote endpoint, replies to a connection id. The worker only receives; every datagram is
// handed to the listener on the owner's thread, through the owner's queue, so the listener
// needs no locks and a stop never waits on a listener.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "common/Worker.h"
#include "plugin/log/DebugLog.h"

class ScopedWinsock;

using UdpConnectionId = uint32_t;

// A remote endpoint: IPv4 address in network byte order, port in host byte order.
struct UdpEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

class UdpServer;

// Called on the owner's thread. Results follow the convention: 0 handled.
class IUdpServerListener {
public:
    virtual ~IUdpServerListener() = default;
    virtual int OnReceive(UdpServer& server, UdpConnectionId connection, const uint8_t* data, int length) = 0;
};

class UdpServer {
public:
    static constexpr int MaxDatagram = 4096;
    // How long Stop waits for the receiving worker (it wakes on the stop event at once).
    static constexpr DWORD StopWaitMs = 5000;
    // Endpoints remembered at most. A reply goes out while its datagram is being handled, so
    // only recent senders need their ids; without a bound every new source port (any host
    // can send here) would stay in the tables for the life of the process.
    static constexpr size_t MaxEndpoints = 64;

    // `poster` queues work on the owner's thread (the window's queue in the program).
    UdpServer(IUdpServerListener& listener, UiPoster poster);
    ~UdpServer();  // stops
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Binds `address` (dotted IPv4, e.g. "0.0.0.0") and `port` and starts the worker. On a
    // failure returns false and keeps the Winsock error for LastError (WSAEADDRINUSE when
    // the port is taken).
    bool Start(const char* address, uint16_t port);
    // Datagrams received but not yet handled are dropped. False when the worker had not ended
    // within StopWaitMs (it is then left to end alone, holding only its own socket reference).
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

    // One received datagram, as the worker hands it over.
    struct Datagram {
        UdpEndpoint from;
        std::vector<uint8_t> bytes;
    };
    // The bound socket, closed when the last of the server and its worker lets go.
    class Socket;

private:
    void Handle(Datagram datagram);
    UdpConnectionId ConnectionFor(const UdpEndpoint& from);

    IUdpServerListener& listener_;
    UiPoster poster_;
    std::unique_ptr<ScopedWinsock> winsock_;  // from the first start to the stop
    std::shared_ptr<Socket> socket_;
    int lastError_ = 0;
    uint16_t port_ = 0;

    // The endpoint tables: used on the owner's thread only.
    std::map<uint64_t, UdpConnectionId> idsByEndpoint_;
    std::map<UdpConnectionId, UdpEndpoint> endpointsById_;
    std::deque<UdpConnectionId> idsInArrivalOrder_;  // the oldest is forgotten first
    UdpConnectionId nextId_ = 1;
    Worker<Datagram> receiver_{L"UDP 接收线程", StopWaitMs, LogWorkerEscape};  // last: it goes first
};
