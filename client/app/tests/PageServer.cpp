/*
 * Serves canned HTTP replies on the loopback address, with one thread that accepts a connection,
 * reads the request head, records the path and answers before it takes the next. Paths set as
 * endless are handed to a thread each, which then owns the socket. The reply tables and the
 * recorded paths are shared with the test's thread under one mutex, while the stop flag and the
 * endless counters are atomic. Destruction stops the accepting thread first and then waits for the
 * endless senders.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "client/app/tests/PageServer.h"

PageServer::PageServer(unsigned short port, unsigned waitMs) : listener_(~std::uintptr_t(0)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (DWORD start = GetTickCount();; Sleep(500)) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL exclusive = TRUE;
        // With exclusive use, bind fails while another socket holds the port, so the loop retries
        // instead of sharing it.
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
        if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(s, 16) == 0) {
            listener_ = s;
            break;
        }
        if (s != INVALID_SOCKET) closesocket(s);
        // Gives up with listener_ still at its "not listening" value and no thread started, which
        // the destructor allows for. The unsigned subtraction stays right when the tick count
        // wraps.
        if (GetTickCount() - start > waitMs) return;
    }
    thread_ = std::thread([this] { Serve(); });
}

// The order matters: closing the listener makes a blocked accept fail, so Serve ends. Only after
// its join can endlessThreads_ no longer grow and be walked without a lock.
PageServer::~PageServer() {
    stop_ = true;
    if (IsListening()) closesocket(static_cast<SOCKET>(listener_));
    if (thread_.joinable()) thread_.join();
    for (std::thread& t : endlessThreads_) t.join();
    WSACleanup();
}

void PageServer::Set(const std::string& path, const std::string& contentType, const std::string& body) {
    std::lock_guard lock(mutex_);
    replies_[path] = {contentType, body};
}

void PageServer::SetEndless(const std::string& path, long long declaredLength) {
    std::lock_guard lock(mutex_);
    endless_[path] = declaredLength;
}

void PageServer::SendEndless(std::uintptr_t raw, long long declaredLength) {
    SOCKET client = static_cast<SOCKET>(raw);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    // Without a length the client has to read until the connection closes.
    if (declaredLength >= 0) head += "Content-Length: " + std::to_string(declaredLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    const std::string piece(64 * 1024, 'x');
    const ULONGLONG start = GetTickCount64();
    if (send(client, head.data(), static_cast<int>(head.size()), 0) > 0) {
        // endlessSent_ is a total over the server's life, so the 1 GiB limit is shared by its
        // endless answers. The 60 s are counted for each answer.
        while (!stop_ && endlessSent_ < (1ULL << 30) && GetTickCount64() - start < 60000) {
            const int n = send(client, piece.data(), static_cast<int>(piece.size()), 0);
            if (n <= 0) break;  // the client hung up
            endlessSent_ += static_cast<unsigned long long>(n);
        }
    }
    closesocket(client);
    --endlessRunning_;
}

void PageServer::Remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_.erase(path);
}

std::vector<std::string> PageServer::Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

void PageServer::Serve() {
    while (!stop_) {
        SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        Answer(client);
    }
}

void PageServer::Answer(std::uintptr_t raw) {
    SOCKET client = static_cast<SOCKET>(raw);
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
        int n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.append(buffer, n);
    }
    // For "GET /a?x=1 HTTP/1.1" start is 4 and end is 10, which gives the target "/a?x=1" and the
    // path "/a". With no space at all, npos + 1 wraps to 0 and the target becomes "/".
    size_t start = request.find(' ') + 1, end = request.find(' ', start);
    std::string target = start > 0 && end != std::string::npos ? request.substr(start, end - start) : "/";
    std::string path = target.substr(0, target.find('?'));
    std::string status = "404 Not Found", type = "text/html", body = "<html><body>404</body></html>";
    {
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
        auto endless = endless_.find(path);
        if (endless != endless_.end()) {
            // Counted under the same lock that records the path, so a test that sees the path in
            // Paths() cannot read a zero from before this answer began.
            ++endlessRunning_;
            endlessThreads_.emplace_back([this, raw, length = endless->second] { SendEndless(raw, length); });
            return;
        }
        auto it = replies_.find(path);
        if (it != replies_.end()) {
            status = "200 OK";
            type = it->second.first;
            body = it->second.second;
        }
    }
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    send(client, reply.data(), static_cast<int>(reply.size()), 0);
    shutdown(client, SD_SEND);
    closesocket(client);
}
