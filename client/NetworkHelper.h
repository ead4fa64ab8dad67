// The machine's network facts (local address, adapter MAC, gateway address, gateway MAC),
// found once per run, and the DNS setting of every interface.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "client/NetworkInfo.h"

namespace QUELLAN_UTIL {

// The IP Helper calls of the probe, replaceable in tests: the adapter list depends on the
// machine, and Wine's SendARP is a stub.
using AdapterInfoQuery = std::function<DWORD(IP_ADAPTER_INFO* buffer, ULONG* size)>;
using ArpRequest = std::function<DWORD(IPAddr destination, ULONG* macBuffer, ULONG* length)>;

DWORD SystemAdapterInfo(IP_ADAPTER_INFO* buffer, ULONG* size);
DWORD SystemSendArp(IPAddr destination, ULONG* macBuffer, ULONG* length);

// Friendly names of interfaces from the routing configuration, replaceable in tests.
class IFriendlyNames {
public:
    virtual ~IFriendlyNames() = default;
    // The friendly name of the interface `interfaceName`, or false when it cannot be read.
    virtual bool Get(const wchar_t* interfaceName, std::wstring& friendlyName) = 0;
};

// The routing configuration of this machine. Its friendly-name call is made only after a
// successful connect: after a failed one some systems raise an exception from it.
class RoutingFriendlyNames final : public IFriendlyNames {
public:
    RoutingFriendlyNames();
    ~RoutingFriendlyNames() override;
    RoutingFriendlyNames(const RoutingFriendlyNames&) = delete;
    RoutingFriendlyNames& operator=(const RoutingFriendlyNames&) = delete;
    bool Connected() const { return config_ != nullptr; }
    bool Get(const wchar_t* interfaceName, std::wstring& friendlyName) override;

private:
    HANDLE config_ = nullptr;
};

inline constexpr DWORD ArpWaitMs = 5000;

class NetworkHelper {
public:
    explicit NetworkHelper(AdapterInfoQuery adapters = SystemAdapterInfo, ArpRequest arp = SystemSendArp);
    NetworkHelper(const NetworkHelper&) = delete;
    NetworkHelper& operator=(const NetworkHelper&) = delete;

    // The client's one helper.
    static NetworkHelper& Shared();

    // Copies the record into `info`, probing first while no probe has succeeded. Returns
    // whether the record is ready. Blocks while another thread probes.
    bool GetNetworkInfo(NetworkInfo& info);
    bool IsReady() const { return ready_.load(); }
    // The record of the probe that succeeded, without probing and without waiting for a
    // probe under way; false while none has succeeded. For the UI thread, which must never
    // block on an adapter.
    bool CopyRecord(NetworkInfo& info) const;

    // The host name's first IPv4 address; the first valid one is cached for the run.
    std::string GetHostAddress();

    // The gateway's MAC text through one ARP worker, waited for up to 5000 ms. True when the
    // worker ended in time (`mac` is then its result, empty when the request failed).
    bool GetMACByIp(const std::string& gatewayIp, std::string& mac);

    // The DNS worker: the two DNS servers of this build on every interface, through netsh.
    static void ModifyDNS();
    static void ModifyDNS(IFriendlyNames& names, const std::wstring& netshPath);
    static std::wstring SystemNetshPath();

private:
    void Probe();

    AdapterInfoQuery adapters_;
    ArpRequest arp_;
    std::mutex mutex_;  // the record: one probe at a time, readers copy under it
    NetworkInfo info_;
    std::atomic<bool> ready_{false};
    mutable std::mutex recordMutex_;  // the succeeded record, published once
    NetworkInfo record_;
    std::mutex hostMutex_;
    std::string hostAddress_ = "0.0.0.0";
};

// Neither empty nor "0.0.0.0".
bool IsValidAddress(const std::string& address);

}  // namespace QUELLAN_UTIL
