// The client's record of the machine's network: all narrow texts, MACs as
// "%02x-%02x-%02x-%02x-%02x-%02x".
#pragma once

#include <string>

namespace QUELLAN_UTIL {

struct NetworkInfo {
    std::string ip;
    std::string mac;
    std::string gatewayip;
    std::string gatewaymac;
};

}  // namespace QUELLAN_UTIL
