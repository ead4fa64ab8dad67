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
    explicit PageServer(unsigned short port);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    bool IsListening() const { return listener_ != ~std::uintptr_t(0); }
    void Set(const std::string& path, const std::string& contentType, const std::string& body);
    void Remove(const std::string& path);
    std::vector<std::string> Paths() const;  // request paths, in arrival order (without query)

private:
    void Serve();
    void Answer(std::uintptr_t client);

    std::uintptr_t listener_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::string>> replies_;
    std::vector<std::string> paths_;
    std::thread thread_;
};
