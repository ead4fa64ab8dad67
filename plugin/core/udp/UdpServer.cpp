#include <winsock2.h>
#include <ws2tcpip.h>

#include "plugin/core/udp/UdpServer.h"

#include "common/ScopedWinsock.h"

namespace {

// The port fills the low 16 bits, so address and port cannot overlap: 0x0100007F with port 23537
// (0x5BF1) gives 0x0100007F5BF1.
uint64_t EndpointKey(const UdpEndpoint& endpoint) {
    return (static_cast<uint64_t>(endpoint.address) << 16) | endpoint.port;
}

// Waits for a datagram or the stop; false once stopped or the socket failed.
bool WaitForDatagram(WSAEVENT readable, HANDLE stop) {
    const HANDLE handles[] = {stop, readable};
    // Bounded so a lost wake-up costs a moment, never the worker: the stop event is checked
    // again on every round.
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, 1000);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return false;
    WSAResetEvent(readable);
    return true;
}

}  // namespace

class UdpServer::Socket {
public:
    explicit Socket(SOCKET s) : socket_(s), readable_(WSACreateEvent()) {}
    ~Socket() {
        closesocket(socket_);
        if (readable_ != WSA_INVALID_EVENT) WSACloseEvent(readable_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SOCKET Get() const { return socket_; }
    WSAEVENT Readable() const { return readable_; }
    // Non-blocking from here on, with the event set whenever a datagram is waiting.
    bool SignalReads() {
        return readable_ != WSA_INVALID_EVENT && WSAEventSelect(socket_, readable_, FD_READ) == 0;
    }

private:
    SOCKET socket_;
    WSAEVENT readable_;
};

UdpServer::UdpServer(IUdpServerListener& listener, UiPoster poster) : listener_(listener), poster_(std::move(poster)) {}

UdpServer::~UdpServer() {
    Stop();
}

bool UdpServer::Start(const char* address, uint16_t port) {
    if (socket_) return false;
    if (!winsock_) {
        auto winsock = std::make_unique<ScopedWinsock>(MAKEWORD(2, 2));
        lastError_ = winsock->Error();
        if (!winsock->Ok()) return false;
        winsock_ = std::move(winsock);
    }
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &bindAddress.sin_addr) != 1) {
        lastError_ = WSAEINVAL;
        return false;
    }
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        lastError_ = WSAGetLastError();
        return false;
    }
    auto bound = std::make_shared<Socket>(s);
    // Nobody else may take over the port while we hold it.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    if (bind(s, reinterpret_cast<const sockaddr*>(&bindAddress), sizeof(bindAddress)) == SOCKET_ERROR ||
        !bound->SignalReads()) {
        lastError_ = WSAGetLastError();
        return false;
    }
    sockaddr_in local{};
    int localSize = sizeof(local);
    getsockname(s, reinterpret_cast<sockaddr*>(&local), &localSize);

    // The worker holds its own reference: the socket is closed only once neither receives
    // nor replies can use it, so its number is never reused under a receive.
    const bool started = receiver_.Start(
        poster_, [this](Datagram datagram) { Handle(std::move(datagram)); },
        [bound](Worker<Datagram>::Context& context) {
            std::vector<uint8_t> buffer(MaxDatagram);
            while (WaitForDatagram(bound->Readable(), context.Stop().Event())) {
                for (;;) {  // everything that is waiting, then back to the wait
                    sockaddr_in from{};
                    int fromSize = sizeof(from);
                    const int received = recvfrom(bound->Get(), reinterpret_cast<char*>(buffer.data()),
                                                  static_cast<int>(buffer.size()), 0,
                                                  reinterpret_cast<sockaddr*>(&from), &fromSize);
                    if (received == SOCKET_ERROR) {
                        const int error = WSAGetLastError();
                        if (error == WSAEWOULDBLOCK) break;
                        // A reply that bounced off a closed port is reported on the next receive.
                        if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
                        return;
                    }
                    if (context.Stop().Requested()) return;
                    if (fromSize < static_cast<int>(sizeof(from)) || from.sin_family != AF_INET) continue;
                    context.Deliver({{from.sin_addr.s_addr, ntohs(from.sin_port)},
                                     std::vector<uint8_t>(buffer.begin(), buffer.begin() + received)});
                }
            }
        });
    if (!started) {
        lastError_ = static_cast<int>(GetLastError());
        return false;
    }
    socket_ = std::move(bound);
    port_ = ntohs(local.sin_port);
    lastError_ = 0;
    return true;
}

bool UdpServer::Stop() {
    const bool ended = receiver_.Stop();
    socket_.reset();
    winsock_.reset();
    return ended;
}

bool UdpServer::IsRunning() const {
    return socket_ && receiver_.Running();
}

void UdpServer::Handle(Datagram datagram) {
    const UdpConnectionId connection = ConnectionFor(datagram.from);
    listener_.OnReceive(*this, connection, datagram.bytes.data(), static_cast<int>(datagram.bytes.size()));
}

UdpConnectionId UdpServer::ConnectionFor(const UdpEndpoint& from) {
    const uint64_t key = EndpointKey(from);
    auto it = idsByEndpoint_.find(key);
    if (it != idsByEndpoint_.end()) return it->second;
    const UdpConnectionId id = nextId_++;
    idsByEndpoint_.emplace(key, id);
    endpointsById_.emplace(id, from);
    idsInArrivalOrder_.push_back(id);
    while (idsInArrivalOrder_.size() > MaxEndpoints) {
        const UdpConnectionId oldest = idsInArrivalOrder_.front();
        idsInArrivalOrder_.pop_front();
        auto endpoint = endpointsById_.find(oldest);
        if (endpoint != endpointsById_.end()) {
            idsByEndpoint_.erase(EndpointKey(endpoint->second));
            endpointsById_.erase(endpoint);
        }
    }
    return id;
}

size_t UdpServer::EndpointCount() const {
    return endpointsById_.size();
}

bool UdpServer::RemoteAddress(UdpConnectionId connection, UdpEndpoint& endpoint) const {
    auto it = endpointsById_.find(connection);
    if (it == endpointsById_.end()) return false;
    endpoint = it->second;
    return true;
}

bool UdpServer::Send(UdpConnectionId connection, const uint8_t* data, int length) {
    UdpEndpoint endpoint;
    if (!socket_ || !RemoteAddress(connection, endpoint)) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = endpoint.address;
    to.sin_port = htons(endpoint.port);
    return sendto(socket_->Get(), reinterpret_cast<const char*>(data), length, 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof(to)) == length;
}
