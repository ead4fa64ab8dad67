/*
 * Answers from a cached address list and reads the system's table again when an address is not in
 * it, under a mutex that also covers the read.
 */
#include <winsock2.h>
#include <iphlpapi.h>

#include "plugin/core/udp/LocalAddresses.h"

#include <algorithm>

LocalAddresses::LocalAddresses() : source_(&LocalAddresses::SystemAddresses) {}

LocalAddresses::LocalAddresses(Source source) : source_(std::move(source)) {}

std::vector<ULONG> LocalAddresses::SystemAddresses() {
    std::vector<ULONG> addresses;
    ULONG size = 0;
    // The call without a buffer just asks for the size. If the second call fails, the list is
    // empty.
    if (GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return addresses;
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (GetIpAddrTable(table, &size, FALSE) != NO_ERROR) return addresses;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (table->table[i].dwAddr != 0) addresses.push_back(table->table[i].dwAddr);
    }
    return addresses;
}

bool LocalAddresses::IsLocal(uint32_t address) {
    const ULONG value = address;
    if ((ntohl(value) >> 24) == 127) return true;
    if (value == 0 || value == INADDR_BROADCAST) return false;
    std::lock_guard lock(mutex_);
    if (std::find(addresses_.begin(), addresses_.end(), value) != addresses_.end()) return true;
    const ULONGLONG now = GetTickCount64();
    // After a read at 5000 ms, a miss at 5600 is answered from the cache, and one at 6000 reads
    // again. The flag lets the very first miss through.
    if (read_ && now - readAt_ < 1000) return false;
    addresses_ = source_();
    read_ = true;
    readAt_ = now;
    return std::find(addresses_.begin(), addresses_.end(), value) != addresses_.end();
}
