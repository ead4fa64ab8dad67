/*
 * Finds the first adapter with a valid local address, a valid gateway and an ARP request that
 * ended in time, then keeps its facts for the run. GetNetworkInfo holds `mutex_` while Probe fills
 * `info_` piece by piece; a success is copied to `record_` under `recordMutex_`, and only then is
 * `ready_` set. CopyRecord goes by that flag, so it can answer without waiting for a probe. Probe
 * gets its fallback address from GetHostAddress and the gateway's MAC from a worker started in
 * GetMACByIp.
 */
#include "client/NetworkHelper.h"

#include <cstdio>
#include <vector>

#include "common/DebugLog.h"
#include "common/UniqueHandle.h"
#include "common/ScopedWinsock.h"
#include "common/Worker.h"

namespace QUELLAN_UTIL {

namespace {

// Reads exactly six bytes and gives 17 characters in lower case: 0, 26, 43, 60, 77, 94 become
// "00-1a-2b-3c-4d-5e".
std::string FormatMac(const unsigned char* bytes) {
    char text[32] = {};
    _snprintf(text, sizeof(text) - 1, "%02x-%02x-%02x-%02x-%02x-%02x", bytes[0], bytes[1], bytes[2], bytes[3],
              bytes[4], bytes[5]);
    return text;
}

// Shared by GetMACByIp and its worker; whichever side lets go last frees it, so a worker
// that outlives the wait still writes into live memory.
struct MacRequest {
    std::string gatewayIp;
    std::string mac;
    // A copy of the helper's callable, so a worker left behind does not reach back into the
    // helper.
    ArpRequest arp;
};

void LogArpError(DWORD code) {
    DebugLog("QuellanWechatLogon : GetMACByIp ERROR %d \n", static_cast<int>(code));
    switch (code) {
        // Both codes share one text; the number logged above tells them apart.
        case ERROR_GEN_FAILURE:
        case ERROR_BAD_NET_NAME:
            DebugLog("QuellanWechatLogon: GetMACByIp (ERROR_GEN_FAILURE)\n");
            break;
        case ERROR_INVALID_PARAMETER:
            DebugLog("QuellanWechatLogon: GetMACByIp (ERROR_INVALID_PARAMETER)\n");
            break;
        case ERROR_BUFFER_OVERFLOW:
            DebugLog("QuellanWechatLogon: GetMACByIp (ERROR_BUFFER_OVERFLOW)\n");
            break;
        case ERROR_NOT_FOUND:
            DebugLog("QuellanWechatLogon: GetMACByIp (ERROR_NOT_FOUND)\n");
            break;
        case ERROR_INVALID_USER_BUFFER:
            DebugLog("QuellanWechatLogon: GetMACByIp (ERROR_INVALID_USER_BUFFER)\n");
            break;
        default:
            DebugLog("QuellanWechatLogon: GetMACByIp ERROR %d \n", static_cast<int>(code));
            break;
    }
}

// Hands its result back only through the request; when the ARP call fails, `mac` stays empty.
void MacWorker(const std::shared_ptr<MacRequest>& request) {
    ULONG mac[2] = {};
    ULONG length = 6;
    const DWORD result = request->arp(inet_addr(request->gatewayIp.c_str()), mac, &length);
    if (result == NO_ERROR) {
        request->mac = FormatMac(reinterpret_cast<const unsigned char*>(mac));
    } else {
        LogArpError(result);
    }
}

}  // namespace

DWORD SystemAdapterInfo(IP_ADAPTER_INFO* buffer, ULONG* size) { return ::GetAdaptersInfo(buffer, size); }

DWORD SystemSendArp(IPAddr destination, ULONG* macBuffer, ULONG* length) {
    return ::SendARP(destination, 0, macBuffer, length);
}

bool IsValidAddress(const std::string& address) { return !address.empty() && address != "0.0.0.0"; }

NetworkHelper::NetworkHelper(AdapterInfoQuery adapters, ArpRequest arp)
    : adapters_(std::move(adapters)), arp_(std::move(arp)) {}

NetworkHelper& NetworkHelper::Shared() {
    static NetworkHelper helper;
    return helper;
}

bool NetworkHelper::GetNetworkInfo(NetworkInfo& info) {
    std::lock_guard lock(mutex_);
    if (!ready_.load()) Probe();
    // Copied even after a failed probe, when `info_` may hold parts of the last adapter tried; the
    // return value tells whether it is complete.
    info = info_;
    return ready_.load();
}

bool NetworkHelper::CopyRecord(NetworkInfo& info) const {
    // Once true, the flag stays true and `record_` is not written again, since GetNetworkInfo then
    // no longer probes.
    if (!ready_.load()) return false;
    std::lock_guard published(recordMutex_);
    info = record_;
    return true;
}

void NetworkHelper::Probe() {
    std::vector<unsigned char> buffer(648);
    ULONG size = static_cast<ULONG>(buffer.size());
    DWORD result = adapters_(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    // On overflow the call has stored the size it needs in `size`; it gets one retry. The adapter
    // list links through pointers into this buffer, so the buffer must outlive the loop below.
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        result = adapters_(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return;

    for (const IP_ADAPTER_INFO* adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (const IP_ADDR_STRING* entry = &adapter->IpAddressList; entry; entry = entry->Next) {
            info_.ip = entry->IpAddress.String;
            if (IsValidAddress(info_.ip)) break;
        }
        if (!IsValidAddress(info_.ip)) info_.ip = GetHostAddress();
        info_.gatewayip = adapter->GatewayList.IpAddress.String;
        if (!IsValidAddress(info_.ip) || !IsValidAddress(info_.gatewayip)) {
            DebugLog("[GetNetworkInfo] Invalid Ip: %s GatewayIp: %s", info_.ip.c_str(), info_.gatewayip.c_str());
            continue;
        }
        std::string gatewayMac;
        // A timeout or a worker that did not start moves on to the next adapter. An ARP request
        // that failed in time does not: the adapter is accepted with an empty `gatewaymac`.
        if (!GetMACByIp(info_.gatewayip, gatewayMac)) continue;
        info_.mac = FormatMac(adapter->Address);
        info_.gatewaymac = gatewayMac;
        DebugLog("[GetNetworkInfo] IP:%s MAC:%s GatewayIP:%s GatewayMac:%s", info_.ip.c_str(), info_.mac.c_str(),
                 info_.gatewayip.c_str(), info_.gatewaymac.c_str());
        {
            std::lock_guard published(recordMutex_);
            record_ = info_;
        }
        // Set last: a reader that sees true takes `record_` as complete.
        ready_.store(true);
        return;
    }
}

std::string NetworkHelper::GetHostAddress() {
    std::lock_guard lock(hostMutex_);
    if (IsValidAddress(hostAddress_)) return hostAddress_;
    const ScopedWinsock winsock(MAKEWORD(1, 1));
    if (!winsock.Ok()) DebugLog("InitWSA Failed.\n");
    std::string found = "0.0.0.0";
    char hostName[33] = {};
    if (gethostname(hostName, sizeof(hostName)) == 0) {
        const hostent* host = gethostbyname(hostName);
        if (host && host->h_addr_list && host->h_addr_list[0] && host->h_length >= 4) {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
            char text[16] = {};
            _snprintf(text, sizeof(text) - 1, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
            found = text;
            if (IsValidAddress(found)) hostAddress_ = found;
        }
    }
    return found;
}

bool NetworkHelper::GetMACByIp(const std::string& gatewayIp, std::string& mac) {
    if (gatewayIp.empty()) return false;
    auto request = std::make_shared<MacRequest>(MacRequest{gatewayIp, std::string(), arp_});
    // SendARP cannot be cancelled: a request that overstays is left to end on its own, on the
    // request it shares.
    Worker<> worker(L"GetMACByIp", ArpWaitMs);
    if (!worker.Start(nullptr, nullptr, [request](Worker<>::Context&) { MacWorker(request); })) return false;
    // `mac` may be read only once the worker has ended; before that it could still be writing it.
    if (!worker.Stop(ArpWaitMs)) return false;
    mac = request->mac;
    return true;
}

}  // namespace QUELLAN_UTIL
