// The four texts every web request carries as gw, mac, ip and uid.
#pragma once

#include <string>

struct RequestIdentity {
    std::string gatewayMac;  // gw: the default gateway's hardware address, "" when not in the ARP cache
    std::string mac;         // mac: the adapter's hardware address
    std::string ip;          // ip: the adapter's IPv4 address
    std::string userId;      // uid: from the command line, "" when none was given
};

// The process-wide record: written before the first request, only read afterwards.
RequestIdentity& TheRequestIdentity();
