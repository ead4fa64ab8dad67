/*
 * Joins two system tables: the adapter list supplies addresses, hardware address and gateway, and
 * the ARP table is then searched for that gateway's hardware address. A failed adapter query
 * leaves the list empty, while a failed ARP search only leaves gatewayMac empty.
 */
#include "plugin/netmaint/AdapterAddresses.h"

#include <cstdio>
#include <memory>

namespace {

class SystemIpHelperApi final : public IpHelperApi {
public:
    DWORD GetAdaptersInfo(IP_ADAPTER_INFO* buffer, ULONG* size) const override {
        return ::GetAdaptersInfo(buffer, size);
    }
    DWORD GetIpNetTable(MIB_IPNETTABLE* buffer, ULONG* size, BOOL sorted) const override {
        return ::GetIpNetTable(buffer, size, sorted);
    }
};

// The bytes 00 1A give "00:1A"; a count of zero gives an empty text.
std::string HexPairs(const BYTE* bytes, size_t count) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        snprintf(pair, sizeof(pair), "%02X", bytes[i]);
        if (i) text += ':';
        text += pair;
    }
    return text;
}

// A 32-bit address in network byte order as dotted text.
std::string DottedAddress(DWORD address) {
    // Network order keeps the first octet at the lowest address, so the bytes print in memory
    // order without swapping.
    const BYTE* b = reinterpret_cast<const BYTE*>(&address);
    char text[16];
    snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

std::string GatewayMacFromArpCache(const std::string& gateway, const IpHelperApi& api) {
    ULONG size = 0;
    // The call without a buffer only asks for the size; any other answer than "too small" ends the
    // search.
    if (api.GetIpNetTable(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    auto buffer = std::make_unique<BYTE[]>(size);  // zero-filled
    auto* table = reinterpret_cast<MIB_IPNETTABLE*>(buffer.get());
    // If the table outgrows the buffer between the two calls, this one fails and the gateway
    // counts as not cached.
    if (api.GetIpNetTable(table, &size, TRUE) != NO_ERROR) return {};
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPNETROW& row = table->table[i];
        if (DottedAddress(row.dwAddr) == gateway) return HexPairs(row.bPhysAddr, 6);
    }
    return {};
}

}  // namespace

const IpHelperApi& SystemIpHelper() {
    static const SystemIpHelperApi api;
    return api;
}

int ListAdapterAddresses(std::vector<AdapterAddress>& list, const IpHelperApi& api) {
    list.clear();
    // Starts with room for one adapter. On overflow the call stores the needed size here, and the
    // query is repeated once.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    auto buffer = std::make_unique<BYTE[]>(size);
    DWORD result = api.GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer = std::make_unique<BYTE[]>(size);
        result = api.GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()), &size);
    }
    if (result != NO_ERROR) return 0;

    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()); adapter; adapter = adapter->Next) {
        // Caps the reported length at the size of the Address array, so HexPairs cannot read past
        // it.
        const size_t length = adapter->AddressLength <= MAX_ADAPTER_ADDRESS_LENGTH ? adapter->AddressLength
                                                                                   : MAX_ADAPTER_ADDRESS_LENGTH;
        const std::string mac = HexPairs(adapter->Address, length);
        const std::string gateway = adapter->GatewayList.IpAddress.String;
        for (const IP_ADDR_STRING* address = &adapter->IpAddressList; address; address = address->Next) {
            // This text is how the system reports an adapter without a gateway. Only the first
            // gateway in the list is considered.
            if (gateway == "0.0.0.0") continue;
            list.push_back({address->IpAddress.String, mac, GatewayMacFromArpCache(gateway, api)});
        }
    }
    return 0;
}
