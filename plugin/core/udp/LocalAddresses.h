// Whether a datagram's sender is this machine: the loopback network or an address of one
// of this machine's interfaces. The dialer runs here; anything else is a stranger.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <functional>
#include <mutex>
#include <vector>

class LocalAddresses {
public:
    // The list of the machine's IPv4 addresses (network order); the system's table by
    // default, a fixed list in tests.
    using Source = std::function<std::vector<ULONG>()>;

    LocalAddresses();
    explicit LocalAddresses(Source source);

    // Loopback (127.0.0.0/8) or a listed address. An unknown address makes the list be read
    // again, at most once a second, since a new adapter (the dialer's VPN) may bring one.
    // `address` in network byte order.
    bool IsLocal(uint32_t address);

    static std::vector<ULONG> SystemAddresses();

private:
    Source source_;
    std::mutex mutex_;
    std::vector<ULONG> addresses_;
    ULONGLONG readAt_ = 0;
    bool read_ = false;
};
