/*
 * Checks which sender addresses count as this machine's own: the 127.x.x.x range and the entries
 * of an address table. The first two tests pass in their own table reader, to count the reads and
 * to change the table between lookups; the last one works with the system's table. Addresses are
 * handled as IPv4 numbers in network byte order.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "plugin/core/udp/LocalAddresses.h"

#include <gtest/gtest.h>

namespace {

uint32_t Address(const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

}  // namespace

TEST(LocalAddresses, SenderTable) {
    int reads = 0;
    LocalAddresses local([&reads] {
        ++reads;
        return std::vector<ULONG>{Address("192.168.1.20"), Address("10.8.0.6")};
    });
    struct Case {
        const char* sender;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},     {"127.1.2.3", true},       {"192.168.1.20", true}, {"10.8.0.6", true},
        {"192.168.1.21", false}, {"10.8.0.7", false},       {"8.8.8.8", false},     {"0.0.0.0", false},
        {"255.255.255.255", false}, {"128.0.0.1", false},   {"126.255.255.255", false},
    };
    for (const Case& c : cases) EXPECT_EQ(local.IsLocal(Address(c.sender)), c.local) << c.sender;
    // Strangers in a burst read the table once, not once per datagram.
    EXPECT_EQ(reads, 1);
}

TEST(LocalAddresses, ANewAddressIsSeenAfterTheRereadPause) {
    std::vector<ULONG> table;
    // Captured by reference, so the address pushed below is there for the next read.
    LocalAddresses local([&table] { return table; });
    EXPECT_FALSE(local.IsLocal(Address("10.8.0.6")));
    table.push_back(Address("10.8.0.6"));
    EXPECT_FALSE(local.IsLocal(Address("10.8.0.6")));  // within the pause
    Sleep(1100);
    EXPECT_TRUE(local.IsLocal(Address("10.8.0.6")));
}

TEST(LocalAddresses, TheSystemTableHoldsThisMachinesAddresses) {
    const std::vector<ULONG> addresses = LocalAddresses::SystemAddresses();
    ASSERT_FALSE(addresses.empty());
    LocalAddresses local;
    for (ULONG a : addresses) EXPECT_TRUE(local.IsLocal(a));
    EXPECT_FALSE(local.IsLocal(Address("203.0.113.9")));  // a documentation address, never ours
}
