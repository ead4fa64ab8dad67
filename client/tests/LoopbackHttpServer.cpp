#include <winsock2.h>

#include "LoopbackHttpServer.h"

namespace {

struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

SOCKET BoundLoopbackSocket(unsigned short& port) {
    // Starts Winsock on first use and keeps it until the program exits, so several servers share
    // one start.
    static WinsockUser winsock;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below finds out which one.
    address.sin_port = 0;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        return INVALID_SOCKET;
    }
    int length = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return s;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Reply reply) : reply_(std::move(reply)) {
    unsigned short port = 0;
    listener_ = BoundLoopbackSocket(port);
    port_ = port;
    // The thread starts only when the socket is listening, so the destructor has to ask whether
    // there is one to join.
    if (listener_ != INVALID_SOCKET && listen(listener_, 8) == 0) thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The order matters: the thread uses the listener until it sees the flag, so the socket is
    // closed only after the join.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

unsigned short LoopbackHttpServer::ClosedPort() {
    unsigned short port = 0;
    // The socket is bound but never listens and is closed again, so the port comes back without a
    // server behind it. The result is 0 if binding failed.
    SOCKET s = BoundLoopbackSocket(port);
    if (s != INVALID_SOCKET) closesocket(s);
    return port;
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    // Returns a copy made under the lock, because the server thread may append at any moment.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> LoopbackHttpServer::RequestLines() const {
    std::vector<std::string> lines;
    for (const std::string& request : Requests()) lines.push_back(request.substr(0, request.find("\r\n")));
    return lines;
}

void LoopbackHttpServer::Serve() {
    while (!stop_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener_, &readable);
        // Waits at most 50 ms for a client, so a stop request is soon noticed. The set and the
        // time are built anew in each pass because select changes the set.
        timeval wait{0, 50 * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        Answer(client);
        closesocket(client);
    }
}

void LoopbackHttpServer::Answer(std::uintptr_t client) {
    // A client that connects and sends nothing would otherwise hold the thread, and with it the
    // destructor, for good.
    DWORD timeout = 5000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    std::string head;
    char piece[1024];
    // A head may arrive in several pieces, so reading goes on until the blank line that ends it.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
        const int got = recv(client, piece, sizeof(piece), 0);
        if (got <= 0) return;
        head.append(piece, got);
    }
    {
        std::lock_guard lock(mutex_);
        // The 2 keeps the line end of the last header, so every stored header line ends in CRLF
        // and the blank line is left out.
        requests_.push_back(head.substr(0, head.find("\r\n\r\n") + 2));
    }
    // The request is already recorded; the client sees the connection close without a single byte.
    if (reply_.silent) return;
    if (reply_.endless) {
        SendEndless(client);
        return;
    }
    // A negative declared length means the true size of the body. With a body of 5 bytes and a
    // declared 10, the client is left waiting for 5 that never come.
    const long long length =
        reply_.declaredLength >= 0 ? reply_.declaredLength : static_cast<long long>(reply_.body.size());
    const std::string response = "HTTP/1.1 " + reply_.status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(length) + "\r\nConnection: close\r\n\r\n" + reply_.body;
    // send may take only part of the data, so the rest is offered again from where it stopped.
    for (size_t sent = 0; sent < response.size();) {
        const int n = send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(client, SD_SEND);
}

void LoopbackHttpServer::SendEndless(std::uintptr_t client) {
    std::string head = "HTTP/1.1 " + reply_.status + "\r\nContent-Type: text/plain\r\n";
    // Without a declared length no Content-Length is sent, and the client can tell the end only by
    // the close.
    if (reply_.declaredLength >= 0) head += "Content-Length: " + std::to_string(reply_.declaredLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (send(client, head.data(), static_cast<int>(head.size()), 0) <= 0) return;
    const std::string piece(64 * 1024, 'x');
    const ULONGLONG start = GetTickCount64();
    // Sending ends at a stop request, after 1 GiB (16384 full pieces of 64 KiB) or after 60
    // seconds, whichever comes first.
    while (!stop_ && endlessSent_ < (1ULL << 30) && GetTickCount64() - start < 60000) {
        const int n = send(client, piece.data(), static_cast<int>(piece.size()), 0);
        if (n <= 0) break;  // the client stopped reading and hung up
        endlessSent_ += static_cast<unsigned long long>(n);
    }
}
