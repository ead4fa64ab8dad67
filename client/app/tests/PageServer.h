// A small HTTP server on 127.0.0.1 at a given port, answering by path: it stands for the
// operator's page server in the login window's tests (the page address of the build is on
// localhost). Unknown paths get 404.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PageServer {
public:
    // Waits up to `waitMs` for the port to be free (a server of another run may still be
    // closing).
    explicit PageServer(unsigned short port, unsigned waitMs = 120000);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    bool IsListening() const { return listener_ != ~std::uintptr_t(0); }
    void Set(const std::string& path, const std::string& contentType, const std::string& body);
    void Remove(const std::string& path);
    // `path` answers 200 with bytes for as long as the client reads them (at most 1 GiB or
    // 60 s), on a thread of its own so that other paths are still served; no Content-Length,
    // or declaredLength when it is not negative.
    void SetEndless(const std::string& path, long long declaredLength = -1);
    unsigned long long EndlessBytesSent() const { return endlessSent_.load(); }
    // Endless answers still sending (the client has not hung up).
    int EndlessAnswersRunning() const { return endlessRunning_.load(); }
    std::vector<std::string> Paths() const;  // request paths, in arrival order (without query)

private:
    void Serve();
    void Answer(std::uintptr_t client);
    void SendEndless(std::uintptr_t client, long long declaredLength);

    std::uintptr_t listener_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::string>> replies_;
    std::vector<std::string> paths_;
    std::map<std::string, long long> endless_;
    std::atomic<unsigned long long> endlessSent_{0};
    std::atomic<int> endlessRunning_{0};
    std::vector<std::thread> endlessThreads_;  // only the serving thread adds to it
    std::thread thread_;
};
