/*
 * Runs ListAdapterAddresses against a fake of the two IP Helper queries, and at the end against
 * the machine itself. The fake turns short adapter and ARP descriptions into the linked structures
 * the real API returns, and can be told to fail either query. The table of cases fixes which
 * addresses give a record and how the two MAC texts are written. Further tests count the adapter
 * queries and show what remains after a failure. The last test walks the system's adapter list on
 * its own and compares the result record by record.
 */
#include "plugin/netmaint/AdapterAddresses.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct FakeAdapter {
    std::vector<BYTE> mac;
    std::vector<const char*> ips;
    const char* gateway;
};

// An empty `mac` gives a row of length 0, the form of a cache entry that is not resolved yet.
struct FakeArpRow {
    const char* ip;
    std::vector<BYTE> mac;  // dwPhysAddrLen is its size
};

DWORD ParseIp(const char* text) {
    unsigned a, b, c, d;
    sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d);
    BYTE bytes[4] = {BYTE(a), BYTE(b), BYTE(c), BYTE(d)};
    DWORD value;
    memcpy(&value, bytes, 4);
    return value;
}

// IP Helper answering from crafted tables, with the system's buffer-size protocol.
class FakeIpHelper final : public IpHelperApi {
public:
    std::vector<FakeAdapter> adapters;
    std::vector<FakeArpRow> arp;
    DWORD adapterError = NO_ERROR;     // answered instead of the table
    // The answer to the size query, the call with a null buffer. The default is what the system
    // gives when the buffer is too small.
    DWORD arpSizeAnswer = ERROR_INSUFFICIENT_BUFFER;
    DWORD arpTableError = NO_ERROR;
    // The interface's methods are const, so the counters they update have to be mutable.
    mutable int adapterCalls = 0;
    mutable std::vector<BOOL> arpSortedFlags;

    DWORD GetAdaptersInfo(IP_ADAPTER_INFO* buffer, ULONG* size) const override {
        ++adapterCalls;
        if (adapterError != NO_ERROR) return adapterError;
        size_t extra = 0;
        // Each IP_ADAPTER_INFO already has room for one address, so only the others need space:
        // two addresses add 1, one adds 0. The empty check keeps 0 - 1 from wrapping around to a
        // huge size.
        for (const auto& a : adapters) extra += a.ips.empty() ? 0 : a.ips.size() - 1;
        const ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING));
        // Comes before the size check, so a machine without adapters answers ERROR_NO_DATA
        // whatever buffer is passed, and `size` stays as it was.
        if (adapters.empty()) return ERROR_NO_DATA;
        if (*size < needed) {
            *size = needed;
            return ERROR_BUFFER_OVERFLOW;
        }
        // Zeroing ends every address chain with a null Next and leaves the texts terminated; the
        // code below sets only the fields that differ.
        memset(buffer, 0, needed);
        // The further addresses lie right behind the adapter array, inside the caller's buffer, so
        // all the links stay valid as long as that buffer does. The pointer moves on across
        // adapters and is not reset for each one.
        auto* extraStrings = reinterpret_cast<IP_ADDR_STRING*>(buffer + adapters.size());
        for (size_t i = 0; i < adapters.size(); ++i) {
            IP_ADAPTER_INFO& info = buffer[i];
            const FakeAdapter& a = adapters[i];
            info.Next = i + 1 < adapters.size() ? &buffer[i + 1] : nullptr;
            info.AddressLength = static_cast<UINT>(a.mac.size());
            memcpy(info.Address, a.mac.data(), a.mac.size());
            strcpy(info.GatewayList.IpAddress.String, a.gateway);
            IP_ADDR_STRING* current = &info.IpAddressList;
            for (size_t k = 0; k < a.ips.size(); ++k) {
                // For k = 0 the address goes into the embedded entry; from k = 1 on, the next
                // spare entry is linked in first and then filled.
                if (k > 0) {
                    IP_ADDR_STRING* next = extraStrings++;
                    current->Next = next;
                    current = next;
                }
                strcpy(current->IpAddress.String, a.ips[k]);
            }
        }
        return NO_ERROR;
    }

    DWORD GetIpNetTable(MIB_IPNETTABLE* buffer, ULONG* size, BOOL sorted) const override {
        arpSortedFlags.push_back(sorted);
        // Counted from the row count field and the rows, since MIB_IPNETTABLE itself already
        // declares one row; an empty table therefore needs just the DWORD.
        const ULONG needed = static_cast<ULONG>(sizeof(DWORD) + arp.size() * sizeof(MIB_IPNETROW));
        if (!buffer) {
            *size = needed;
            return arpSizeAnswer;
        }
        // Looked at only when a buffer is passed, so a test can let the size query succeed and the
        // table query fail.
        if (arpTableError != NO_ERROR) return arpTableError;
        if (*size < needed) return ERROR_INSUFFICIENT_BUFFER;
        buffer->dwNumEntries = static_cast<DWORD>(arp.size());
        for (size_t i = 0; i < arp.size(); ++i) {
            MIB_IPNETROW& row = buffer->table[i];
            row.dwAddr = ParseIp(arp[i].ip);
            row.dwPhysAddrLen = static_cast<DWORD>(arp[i].mac.size());
            memcpy(row.bPhysAddr, arp[i].mac.data(), arp[i].mac.size());
        }
        return NO_ERROR;
    }
};

const std::vector<BYTE> MacA = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const std::vector<BYTE> MacB = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
const std::vector<BYTE> RouterMac = {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5};
const std::vector<BYTE> OtherMac = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

using Records = std::vector<AdapterAddress>;

}  // namespace

// Makes a failed comparison print readable records. It stands outside the unnamed namespace so
// that GoogleTest finds it by argument-dependent lookup on AdapterAddress.
void PrintTo(const AdapterAddress& a, std::ostream* os) { *os << "{" << a.ip << " " << a.mac << " " << a.gatewayMac << "}"; }

TEST(ListAdapterAddresses, Cases) {
    struct Case {
        const char* name;
        std::vector<FakeAdapter> adapters;
        std::vector<FakeArpRow> arp;
        Records expected;
    };
    // The MAC bytes 0x00, 0x1a come out as "00:1A": two upper-case digits each, joined by colons.
    // A gateway with no cache row gives an empty text, while a row of length 0 gives six zero
    // pairs, so the two states stay distinguishable.
    const Case cases[] = {
        {"adapter without gateway gives nothing",
         {{MacA, {"192.168.1.5"}, "0.0.0.0"}}, {{"192.168.1.1", RouterMac}}, {}},
        {"one adapter, gateway cached",
         {{MacA, {"192.168.1.5"}, "192.168.1.1"}}, {{"192.168.1.1", RouterMac}},
         {{"192.168.1.5", "00:1A:2B:3C:4D:5E", "A0:B1:C2:D3:E4:F5"}}},
        {"two addresses share mac and gateway mac",
         {{MacA, {"192.168.1.5", "192.168.1.6"}, "192.168.1.1"}}, {{"192.168.1.1", RouterMac}},
         {{"192.168.1.5", "00:1A:2B:3C:4D:5E", "A0:B1:C2:D3:E4:F5"},
          {"192.168.1.6", "00:1A:2B:3C:4D:5E", "A0:B1:C2:D3:E4:F5"}}},
        {"two adapters in adapter order, host-only one skipped",
         {{MacB, {"10.0.0.7"}, "10.0.0.1"}, {OtherMac, {"192.168.56.1"}, "0.0.0.0"}, {MacA, {"192.168.1.5"}, "192.168.1.1"}},
         {{"192.168.1.1", RouterMac}, {"10.0.0.1", OtherMac}},
         {{"10.0.0.7", "DE:AD:BE:EF:00:01", "11:22:33:44:55:66"},
          {"192.168.1.5", "00:1A:2B:3C:4D:5E", "A0:B1:C2:D3:E4:F5"}}},
        {"gateway cached on two interfaces: first entry wins",
         {{MacA, {"192.168.1.5"}, "192.168.1.1"}}, {{"192.168.1.1", OtherMac}, {"192.168.1.1", RouterMac}},
         {{"192.168.1.5", "00:1A:2B:3C:4D:5E", "11:22:33:44:55:66"}}},
        {"incomplete cache entry gives six zero pairs",
         {{MacA, {"192.168.1.5"}, "192.168.1.1"}}, {{"192.168.1.1", {}}},
         {{"192.168.1.5", "00:1A:2B:3C:4D:5E", "00:00:00:00:00:00"}}},
        {"gateway not cached yet",
         {{MacA, {"192.168.1.5"}, "192.168.1.1"}}, {{"192.168.1.10", RouterMac}},
         {{"192.168.1.5", "00:1A:2B:3C:4D:5E", ""}}},
        {"address compared as text, not as prefix",
         {{MacA, {"192.168.1.5"}, "192.168.1.1"}}, {{"192.168.1.11", OtherMac}, {"192.168.1.1", RouterMac}},
         {{"192.168.1.5", "00:1A:2B:3C:4D:5E", "A0:B1:C2:D3:E4:F5"}}},
        {"zero-length adapter address gives an empty mac",
         {{{}, {"192.168.1.5"}, "192.168.1.1"}}, {{"192.168.1.1", RouterMac}},
         {{"192.168.1.5", "", "A0:B1:C2:D3:E4:F5"}}},
        {"loopback only", {}, {}, {}},
    };
    for (const Case& c : cases) {
        FakeIpHelper api;
        api.adapters = c.adapters;
        api.arp = c.arp;
        // The old record must be gone afterwards, which shows that the list is replaced and not
        // appended to, also in the cases that expect nothing.
        Records list = {{"stale", "stale", "stale"}};
        EXPECT_EQ(ListAdapterAddresses(list, api), 0) << c.name;
        EXPECT_EQ(list, c.expected) << c.name;
        // Whichever ARP queries were made must have asked for a sorted table. The loop has nothing
        // to check when no such query was made.
        for (BOOL sorted : api.arpSortedFlags) {
            EXPECT_TRUE(sorted) << c.name;
        }
    }
}

// An adapter with one address needs exactly one IP_ADAPTER_INFO, and that fits the first query. A
// second adapter doubles the size, so the first call answers ERROR_BUFFER_OVERFLOW and a second
// one is needed.
TEST(ListAdapterAddresses, SingleAdapterNeedsOneQueryAndMoreNeedTwo) {
    FakeIpHelper one;
    one.adapters = {{MacA, {"192.168.1.5"}, "192.168.1.1"}};
    Records list;
    ListAdapterAddresses(list, one);
    EXPECT_EQ(one.adapterCalls, 1);

    FakeIpHelper two;
    two.adapters = {{MacA, {"192.168.1.5"}, "192.168.1.1"}, {MacB, {"10.0.0.7"}, "10.0.0.1"}};
    ListAdapterAddresses(list, two);
    EXPECT_EQ(two.adapterCalls, 2);
    // The list still held the record of the first run, so a size of 2 also shows that it was
    // replaced.
    EXPECT_EQ(list.size(), 2u);
}

TEST(ListAdapterAddresses, FailuresGiveAnEmptyListOrAnEmptyGatewayMac) {
    Records list = {{"stale", "", ""}};
    FakeIpHelper noAdapters;
    // A failed adapter query still returns 0; the caller sees it only by the emptied list.
    noAdapters.adapterError = ERROR_NOT_SUPPORTED;
    EXPECT_EQ(ListAdapterAddresses(list, noAdapters), 0);
    EXPECT_TRUE(list.empty());

    // A failed ARP query costs the gateway MAC only: the record with its address and own MAC
    // stays.
    FakeIpHelper arpSizeFails;
    arpSizeFails.adapters = {{MacA, {"192.168.1.5"}, "192.168.1.1"}};
    arpSizeFails.arp = {{"192.168.1.1", RouterMac}};
    arpSizeFails.arpSizeAnswer = ERROR_NO_DATA;
    ListAdapterAddresses(list, arpSizeFails);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].gatewayMac, "");

    // Takes over the adapter and the ARP row, then lets the size query succeed so that the failure
    // comes from the second call.
    FakeIpHelper arpTableFails = arpSizeFails;
    arpTableFails.arpSizeAnswer = ERROR_INSUFFICIENT_BUFFER;
    arpTableFails.arpTableError = ERROR_NOT_SUPPORTED;
    ListAdapterAddresses(list, arpTableFails);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].gatewayMac, "");
}

// Depends on the machine it runs on, so it skips itself where there is no adapter or none behind a
// gateway.
TEST(ListAdapterAddresses, SystemAdaptersGiveOneRecordPerAddressBehindAGateway) {
    Records list;
    EXPECT_EQ(ListAdapterAddresses(list), 0);

    // What the system lists, walked here on its own: addresses of adapters with a gateway.
    ULONG size = 0;
    // With no buffer and size 0 the call writes the needed size and answers ERROR_BUFFER_OVERFLOW,
    // which here is the expected result and not a failure.
    const DWORD sizeResult = GetAdaptersInfo(nullptr, &size);
    if (sizeResult == ERROR_NO_DATA) GTEST_SKIP() << "no adapter on this machine";
    ASSERT_EQ(sizeResult, static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    std::vector<BYTE> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    ASSERT_EQ(GetAdaptersInfo(first, &size), static_cast<DWORD>(NO_ERROR));
    std::vector<std::string> expectedIps;
    for (auto* a = first; a; a = a->Next) {
        if (strcmp(a->GatewayList.IpAddress.String, "0.0.0.0") == 0) continue;
        for (auto* ip = &a->IpAddressList; ip; ip = ip->Next) expectedIps.push_back(ip->IpAddress.String);
    }
    if (expectedIps.empty()) {
        // Without a gateway the list must be empty; this is still checked before the skip.
        EXPECT_TRUE(list.empty());
        GTEST_SKIP() << "no adapter behind a gateway on this machine";
    }
    // An assertion that ends the test, because the loop indexes both lists with the same i.
    ASSERT_EQ(list.size(), expectedIps.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].ip, expectedIps[i]);
        EXPECT_EQ(list[i].mac.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << list[i].mac;
        // Six pairs of two digits and five colons make 17 characters; empty means that the gateway
        // was not in the ARP cache.
        EXPECT_TRUE(list[i].gatewayMac.empty() || list[i].gatewayMac.size() == 17u) << list[i].gatewayMac;
    }
    printf("system records: %u\n", static_cast<unsigned>(list.size()));
    for (const AdapterAddress& a : list) printf("  %s %s %s\n", a.ip.c_str(), a.mac.c_str(), a.gatewayMac.c_str());
}
