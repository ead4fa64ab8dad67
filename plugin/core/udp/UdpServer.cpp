/*
 * Receives IPv4 datagrams on a thread of its own and hands them to a listener, naming the sender
 * by a connection number. Start binds the socket before it creates the thread; Stop closes the
 * socket, so the blocked receive fails and the loop returns. The listener can answer through Send
 * with the number it was given, which is looked up in two maps that mirror each other. The maps
 * are bounded and share one mutex.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "plugin/core/udp/UdpServer.h"

#include "common/ScopedWinsock.h"
#include "common/SentMessageWait.h"
#include "common/WorkerTop.h"
#include "common/TextConvert.h"
#include "plugin/log/DebugLog.h"

namespace {

// The port fills the low 16 bits, so address and port cannot overlap: 0x0100007F with port 23537
// (0x5BF1) gives 0x0100007F5BF1.
uint64_t EndpointKey(const UdpEndpoint& endpoint) {
    return (static_cast<uint64_t>(endpoint.address) << 16) | endpoint.port;
}

}  // namespace

UdpServer::UdpServer(IUdpServerListener& listener) : listener_(listener) {}

UdpServer::~UdpServer() {
    Stop();
}

bool UdpServer::Start(const char* address, uint16_t port) {
    // A held thread handle blocks a new start even if the loop has already returned; Stop has to
    // release it first.
    if (thread_) return false;
    if (!winsock_) {
        auto winsock = std::make_unique<ScopedWinsock>(MAKEWORD(2, 2));
        lastError_ = winsock->Error();
        if (!winsock->Ok()) return false;
        // Kept only once it is usable, so a failed Winsock start is tried afresh by the next call.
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
    // Nobody else may take over the port while we hold it.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    if (bind(s, reinterpret_cast<const sockaddr*>(&bindAddress), sizeof(bindAddress)) == SOCKET_ERROR) {
        lastError_ = WSAGetLastError();
        closesocket(s);
        return false;
    }
    sockaddr_in bound{};
    int boundSize = sizeof(bound);
    // Asks for the port actually bound, which differs from the requested one when that was 0 and
    // the system chose.
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundSize);
    port_ = ntohs(bound.sin_port);
    // Set before the thread exists, because ReceiveLoop reads it as its first step.
    socket_ = static_cast<uintptr_t>(s);
    thread_.Reset(CreateThread(nullptr, 0, ReceiveThread, this, 0, nullptr));
    if (!thread_) {
        // Saved before closesocket, which could overwrite the thread's last error.
        lastError_ = static_cast<int>(GetLastError());
        closesocket(s);
        socket_ = NoSocket;
        return false;
    }
    lastError_ = 0;
    return true;
}

bool UdpServer::Stop() {
    bool ended = true;
    if (socket_ != NoSocket) {
        // Closing the socket ends the blocking receive.
        closesocket(static_cast<SOCKET>(socket_));
    }
    if (thread_) {
        // The receiving thread may be inside the listener, sending a message to a window of
        // this thread: keep handling sent messages while waiting, and never wait unbounded.
        ended = WaitHandlingSentMessages(thread_.Get(), StopWaitMs);
        thread_.Reset();
    }
    socket_ = NoSocket;
    // Released after the wait, since the receiving thread needs Winsock until it has left its
    // calls.
    winsock_.reset();
    return ended;
}

bool UdpServer::IsRunning() const {
    return thread_ && WaitForSingleObject(thread_.Get(), 0) == WAIT_TIMEOUT;
}

DWORD WINAPI UdpServer::ReceiveThread(void* server) {
    // The comma turns the loop's void result into the exit code 0.
    return RunWorkerTop([server] { return static_cast<UdpServer*>(server)->ReceiveLoop(), 0; },
                        [](const char* what) { WriteDebugLog(L"%s 异常结束: %s", L"UDP 接收线程", AnsiToWide(what).c_str()); });
}

void UdpServer::ReceiveLoop() {
    const SOCKET s = static_cast<SOCKET>(socket_);
    uint8_t buffer[MaxDatagram];
    for (;;) {
        sockaddr_in from{};
        int fromSize = sizeof(from);
        const int received = recvfrom(s, reinterpret_cast<char*>(buffer), sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (received == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            // A reply that bounced off a closed port is reported on the next receive; go on.
            if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
            return;  // closed by Stop
        }
        if (fromSize < static_cast<int>(sizeof(from)) || from.sin_family != AF_INET) continue;
        // The listener runs on this thread, so the next datagram waits until it returns.
        // ConnectionFor has released the mutex by then, which lets the listener call RemoteAddress
        // and Send without a deadlock.
        listener_.OnReceive(*this, ConnectionFor({from.sin_addr.s_addr, ntohs(from.sin_port)}), buffer, received);
    }
}

// A known sender keeps its number; a new one gets the next number and may push out the oldest.
UdpConnectionId UdpServer::ConnectionFor(const UdpEndpoint& from) {
    std::lock_guard lock(mutex_);
    const uint64_t key = EndpointKey(from);
    auto it = idsByEndpoint_.find(key);
    if (it != idsByEndpoint_.end()) return it->second;
    const UdpConnectionId id = nextId_++;
    idsByEndpoint_.emplace(key, id);
    endpointsById_.emplace(id, from);
    idsInArrivalOrder_.push_back(id);
    // Age counts from the first datagram, not the latest. A sender that was pushed out and speaks
    // again gets a new number, and its old one no longer resolves.
    while (idsInArrivalOrder_.size() > MaxEndpoints) {
        const UdpConnectionId oldest = idsInArrivalOrder_.front();
        idsInArrivalOrder_.pop_front();
        auto endpoint = endpointsById_.find(oldest);
        if (endpoint != endpointsById_.end()) {
            // The key is rebuilt from the stored endpoint, so this erase must precede the one that
            // destroys it.
            idsByEndpoint_.erase(EndpointKey(endpoint->second));
            endpointsById_.erase(endpoint);
        }
    }
    return id;
}

size_t UdpServer::EndpointCount() const {
    std::lock_guard lock(mutex_);
    return endpointsById_.size();
}

bool UdpServer::RemoteAddress(UdpConnectionId connection, UdpEndpoint& endpoint) const {
    std::lock_guard lock(mutex_);
    auto it = endpointsById_.find(connection);
    if (it == endpointsById_.end()) return false;
    // Copied out under the lock, so the caller's endpoint survives a later removal from the map.
    endpoint = it->second;
    return true;
}

bool UdpServer::Send(UdpConnectionId connection, const uint8_t* data, int length) {
    UdpEndpoint endpoint;
    if (socket_ == NoSocket || !RemoteAddress(connection, endpoint)) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = endpoint.address;
    to.sin_port = htons(endpoint.port);
    // True means the system accepted the whole datagram, not that it arrived.
    return sendto(static_cast<SOCKET>(socket_), reinterpret_cast<const char*>(data), length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == length;
}
