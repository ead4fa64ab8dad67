// A tiny HTTP server on 127.0.0.1 (ephemeral port) for the tests of the client's web
// requests: one fixed reply for every request, each connection closed after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    struct Reply {
        std::string status = "200 OK";
        std::string body;
        long long declaredLength = -1;  // Content-Length to announce; -1: the body's own
        bool silent = false;            // read the request, then close without a reply
        // After the head, bytes for as long as the client reads them (at most 1 GiB or 60 s);
        // no Content-Length unless declaredLength is set.
        bool endless = false;
    };

    explicit LoopbackHttpServer(Reply reply);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    unsigned short Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Head of every request received (request line and headers), in arrival order.
    std::vector<std::string> Requests() const;
    std::vector<std::string> RequestLines() const;
    // Bytes of endless bodies sent so far.
    unsigned long long EndlessBytesSent() const { return endlessSent_.load(); }

    // A loopback port that nothing listens on (bound once, then released).
    static unsigned short ClosedPort();

private:
    void Serve();
    void Answer(std::uintptr_t client);
    void SendEndless(std::uintptr_t client);

    Reply reply_;
    std::uintptr_t listener_;  // a SOCKET
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long long> endlessSent_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};
