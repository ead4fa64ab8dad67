// WSAStartup / WSACleanup as one object (see common/ScopedInit.h). Winsock's header must come
// before <windows.h>, so this lives apart.
#pragma once

#include <winsock2.h>
#include <windows.h>

class ScopedWinsock {
public:
    explicit ScopedWinsock(WORD version = MAKEWORD(2, 2)) {
        WSADATA data{};
        error_ = WSAStartup(version, &data);
    }
    ~ScopedWinsock() {
        if (error_ == 0) WSACleanup();
    }
    ScopedWinsock(const ScopedWinsock&) = delete;
    ScopedWinsock& operator=(const ScopedWinsock&) = delete;

    bool Ok() const { return error_ == 0; }
    int Error() const { return error_; }  // WSAStartup's own result

private:
    int error_;
};
