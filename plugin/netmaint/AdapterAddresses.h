// The machine's identity towards the web service: each usable IPv4 address with its
// adapter's hardware address and the hardware address of the adapter's default gateway as
// found in the ARP cache.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <string>
#include <vector>

struct AdapterAddress {
    std::string ip;          // dotted decimal
    std::string mac;         // "%02X" per address byte, joined by ":"
    std::string gatewayMac;  // six "%02X" pairs from the ARP cache, empty when not cached

    bool operator==(const AdapterAddress&) const = default;
};

// The two IP Helper queries, so the listing can be tested against crafted tables.
class IpHelperApi {
public:
    virtual ~IpHelperApi() = default;
    virtual DWORD GetAdaptersInfo(IP_ADAPTER_INFO* buffer, ULONG* size) const = 0;
    virtual DWORD GetIpNetTable(MIB_IPNETTABLE* buffer, ULONG* size, BOOL sorted) const = 0;
};

const IpHelperApi& SystemIpHelper();

// Empties `list`, then appends a record per IPv4 address of every adapter that has a
// default gateway, in the system's order. Always returns 0; an empty list means nothing
// usable was found.
int ListAdapterAddresses(std::vector<AdapterAddress>& list, const IpHelperApi& api = SystemIpHelper());
