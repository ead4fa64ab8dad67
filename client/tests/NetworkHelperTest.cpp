/*
 * Feeds NetworkHelper a scripted adapter list and scripted ARP answers, then checks the adapter it
 * picks, the lines it logs and how often it probes. FakeAdapters and FakeArp each hand out a
 * callable for the constructor; GetNetworkInfo reads the list through the first, asks for the
 * gateway's MAC through the second and keeps the record once it succeeds. The fakes count their
 * calls, which is how the tests tell a new probe from a kept record. A DebugOutputCapture has to
 * exist before the call whose lines are compared. Tests that construct the helper without
 * arguments use the machine's own adapters and address.
 */
#include "client/NetworkHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/UniqueHandle.h"
#include "tests/support/DebugOutputCapture.h"

using QUELLAN_UTIL::NetworkHelper;
using QUELLAN_UTIL::NetworkInfo;

namespace {

struct AdapterSpec {
    std::vector<std::string> addresses;
    std::string gateway;
    unsigned char mac[6];
};

// Lays the adapters out in the caller's buffer as the system does: the records first, the
// further address entries after them, every pointer into the same buffer.
class FakeAdapters {
public:
    explicit FakeAdapters(std::vector<AdapterSpec> adapters) : adapters_(std::move(adapters)) {}

    QUELLAN_UTIL::AdapterInfoQuery Query() {
        // The callable points back to this object, so the object must outlive the helper, and
        // Replace or FailWith take effect from the next query on.
        return [this](IP_ADAPTER_INFO* buffer, ULONG* size) { return Fill(buffer, size); };
    }
    void Replace(std::vector<AdapterSpec> adapters) { adapters_ = std::move(adapters); }
    void FailWith(DWORD code) { failure_ = code; }
    // The buffer size passed in by each query, failed ones included, so the length is the number
    // of queries. It is written without a lock and is read while no probe is running.
    std::vector<ULONG> sizesAsked;

private:
    DWORD Fill(IP_ADAPTER_INFO* buffer, ULONG* size) {
        sizesAsked.push_back(*size);
        // A scripted failure comes before any size check and leaves both the buffer and *size
        // untouched.
        if (failure_ != NO_ERROR) return failure_;
        size_t extra = 0;
        // The first address is stored inside the adapter's record, so only further ones need an
        // entry: three addresses need two, one or none need zero.
        for (const AdapterSpec& a : adapters_) extra += a.addresses.size() > 1 ? a.addresses.size() - 1 : 0;
        const ULONG needed = static_cast<ULONG>(adapters_.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING));
        // As with GetAdaptersInfo, a buffer that is too small is not filled; the caller learns the
        // needed size and has to call again.
        if (*size < needed) {
            *size = needed;
            return ERROR_BUFFER_OVERFLOW;
        }
        // The zeros end the strings copied below and leave Next null in the last address entry of
        // each adapter.
        std::memset(buffer, 0, needed);
        // The further entries begin right behind the last record. The pointer runs on from adapter
        // to adapter, so no two share an entry.
        auto* extraEntries = reinterpret_cast<IP_ADDR_STRING*>(buffer + adapters_.size());
        for (size_t i = 0; i < adapters_.size(); ++i) {
            const AdapterSpec& spec = adapters_[i];
            IP_ADAPTER_INFO& record = buffer[i];
            record.Next = i + 1 < adapters_.size() ? &buffer[i + 1] : nullptr;
            record.AddressLength = 6;
            std::memcpy(record.Address, spec.mac, 6);
            IP_ADDR_STRING* entry = &record.IpAddressList;
            for (size_t k = 0; k < spec.addresses.size(); ++k) {
                // The first address goes into the entry within the record; each later one is
                // linked behind it before it is filled.
                if (k > 0) {
                    entry->Next = extraEntries;
                    entry = extraEntries++;
                }
                strncpy(entry->IpAddress.String, spec.addresses[k].c_str(), 15);
            }
            strncpy(record.GatewayList.IpAddress.String, spec.gateway.c_str(), 15);
        }
        return NO_ERROR;
    }

    std::vector<AdapterSpec> adapters_;
    DWORD failure_ = NO_ERROR;
};

// ARP answers by gateway address; an address it does not know gets `defaultCode`.
struct FakeArp {
    struct Answer {
        std::string gateway;
        DWORD code;
        unsigned char mac[6];
    };
    std::vector<Answer> answers;
    DWORD defaultCode = ERROR_BAD_NET_NAME;
    // Shared rather than held by value, because the callable is a copy: the test can read the
    // count here while a worker raises it there.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    QUELLAN_UTIL::ArpRequest Request() const {
        // Answers and default code are copied at this moment, so they must be set before Request
        // is called; later changes do not reach the callable.
        return [answers = answers, code = defaultCode, calls = calls](IPAddr destination, ULONG* mac, ULONG* length) {
            ++*calls;
            // The caller has to announce room for exactly six bytes, the length of a MAC address.
            if (*length != 6) return static_cast<DWORD>(ERROR_INVALID_PARAMETER);
            for (const Answer& a : answers) {
                if (inet_addr(a.gateway.c_str()) == destination) {
                    // On an error code the caller's buffer stays as it was, so the helper cannot
                    // take a MAC from it.
                    if (a.code == NO_ERROR) std::memcpy(mac, a.mac, 6);
                    return a.code;
                }
            }
            return code;
        };
    }
};

const unsigned char AdapterMac[6] = {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE};
// The answer of the late ARP worker below. It differs from GatewayMac so that its turning up in a
// record would be noticed.
const unsigned char OtherMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
const unsigned char GatewayMac[6] = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};

}  // namespace

TEST(NetworkHelper, TakesTheFirstValidAddressAfterTheBufferGrows) {
    FakeAdapters adapters({
        {{"0.0.0.0"}, "0.0.0.0", {}},
        {{"0.0.0.0", "10.1.2.3", "10.9.9.9"}, "10.1.2.1", {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE}},
    });
    FakeArp arp;
    arp.answers.push_back({"10.1.2.1", NO_ERROR, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}});
    NetworkHelper helper(adapters.Query(), arp.Request());
    // An adapter without a valid address is logged with the host address in its place, so the
    // expected first line needs this value. It is fetched before the capture begins.
    const std::string hostAddress = helper.GetHostAddress();

    DebugOutputCapture capture;
    NetworkInfo info;
    ASSERT_TRUE(helper.GetNetworkInfo(info));
    EXPECT_TRUE(helper.IsReady());
    EXPECT_EQ(info.ip, "10.1.2.3");
    EXPECT_EQ(info.mac, "00-1a-2b-cc-dd-ee");
    EXPECT_EQ(info.gatewayip, "10.1.2.1");
    EXPECT_EQ(info.gatewaymac, "a0-b1-c2-d3-e4-f5");
    ASSERT_EQ(adapters.sizesAsked.size(), 2u);
    EXPECT_EQ(adapters.sizesAsked[0], 648u);
    // The second query comes with the size the first one reported: two records, plus two entries
    // for the second adapter's further addresses.
    EXPECT_EQ(adapters.sizesAsked[1], 2 * sizeof(IP_ADAPTER_INFO) + 2 * sizeof(IP_ADDR_STRING));
    const std::vector<std::string> expected = {
        "[GetNetworkInfo] Invalid Ip: " + hostAddress + " GatewayIp: 0.0.0.0",
        "[GetNetworkInfo] IP:10.1.2.3 MAC:00-1a-2b-cc-dd-ee GatewayIP:10.1.2.1 GatewayMac:a0-b1-c2-d3-e4-f5",
    };
    EXPECT_EQ(capture.Lines(), expected);
}

TEST(NetworkHelper, AdapterWithoutAValidGatewayIsSkipped) {
    FakeAdapters adapters({
        {{"192.168.5.7"}, "0.0.0.0", {}},
        {{"192.168.6.8"}, "", {}},
        {{"172.16.0.4"}, "172.16.0.1", {0x02, 0x00, 0x00, 0x00, 0x00, 0x09}},
    });
    FakeArp arp;
    arp.answers.push_back({"172.16.0.1", NO_ERROR, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}});
    NetworkHelper helper(adapters.Query(), arp.Request());
    DebugOutputCapture capture;
    NetworkInfo info;
    ASSERT_TRUE(helper.GetNetworkInfo(info));
    EXPECT_EQ(info.ip, "172.16.0.4");
    EXPECT_EQ(info.mac, "02-00-00-00-00-09");
    EXPECT_EQ(info.gatewayip, "172.16.0.1");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[GetNetworkInfo] Invalid Ip: 192.168.5.7 GatewayIp: 0.0.0.0");
    EXPECT_EQ(lines[1], "[GetNetworkInfo] Invalid Ip: 192.168.6.8 GatewayIp: ");
    EXPECT_EQ(*arp.calls, 1);  // no ARP for the skipped ones
}

TEST(NetworkHelper, SilentGatewayStillGivesAReadyRecordWithoutGatewayMac) {
    // Two different codes that lead to the same second log line. The record is ready in both
    // cases, since a missing gateway MAC does not disqualify an adapter.
    for (const DWORD code : {DWORD{67}, DWORD{31}}) {
        FakeAdapters adapters({{{"10.0.0.5"}, "10.0.0.1", {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE}}});
        FakeArp arp;
        arp.defaultCode = code;
        NetworkHelper helper(adapters.Query(), arp.Request());
        DebugOutputCapture capture;
        NetworkInfo info;
        ASSERT_TRUE(helper.GetNetworkInfo(info)) << code;
        EXPECT_EQ(info.gatewaymac, "");
        EXPECT_EQ(info.mac, "00-1a-2b-cc-dd-ee");
        const std::vector<std::string> expected = {
            "QuellanWechatLogon : GetMACByIp ERROR " + std::to_string(code) + " \n",
            "QuellanWechatLogon: GetMACByIp (ERROR_GEN_FAILURE)\n",
            "[GetNetworkInfo] IP:10.0.0.5 MAC:00-1a-2b-cc-dd-ee GatewayIP:10.0.0.1 GatewayMac:",
        };
        EXPECT_EQ(capture.Lines(), expected);
    }
}

TEST(NetworkHelper, EveryArpErrorCodeHasItsLines) {
    struct Case {
        DWORD code;
        // The line that follows the common first line with the number.
        const char* second;
    };
    // Codes 31 and 67 share one text. The last two, 50 and 1231, have no name of their own and are
    // logged by number.
    const Case cases[] = {
        {31, "QuellanWechatLogon: GetMACByIp (ERROR_GEN_FAILURE)\n"},
        {67, "QuellanWechatLogon: GetMACByIp (ERROR_GEN_FAILURE)\n"},
        {87, "QuellanWechatLogon: GetMACByIp (ERROR_INVALID_PARAMETER)\n"},
        {111, "QuellanWechatLogon: GetMACByIp (ERROR_BUFFER_OVERFLOW)\n"},
        {1168, "QuellanWechatLogon: GetMACByIp (ERROR_NOT_FOUND)\n"},
        {1784, "QuellanWechatLogon: GetMACByIp (ERROR_INVALID_USER_BUFFER)\n"},
        {50, "QuellanWechatLogon: GetMACByIp ERROR 50 \n"},
        {1231, "QuellanWechatLogon: GetMACByIp ERROR 1231 \n"},
    };
    for (const Case& c : cases) {
        FakeArp arp;
        arp.defaultCode = c.code;
        FakeAdapters adapters({});
        NetworkHelper helper(adapters.Query(), arp.Request());
        DebugOutputCapture capture;
        // Starts with text in it, to show that a failed request empties the result instead of
        // leaving the old value.
        std::string mac = "before";
        // True does not mean that a MAC was found; callers have to look at whether mac is empty.
        EXPECT_TRUE(helper.GetMACByIp("10.0.0.1", mac)) << c.code;  // the worker ended in time
        EXPECT_EQ(mac, "") << c.code;
        const std::vector<std::string> expected = {
            "QuellanWechatLogon : GetMACByIp ERROR " + std::to_string(c.code) + " \n", c.second};
        EXPECT_EQ(capture.Lines(), expected) << c.code;
    }
}

TEST(NetworkHelper, EmptyGatewayFailsWithoutAnArpRequest) {
    FakeArp arp;
    FakeAdapters adapters({});
    NetworkHelper helper(adapters.Query(), arp.Request());
    std::string mac;
    // False here, unlike an ARP error, which returns true with an empty MAC.
    EXPECT_FALSE(helper.GetMACByIp("", mac));
    EXPECT_EQ(*arp.calls, 0);
}

TEST(NetworkHelper, ArpWorkerThatOutlivesTheWaitIsDiscardedAndTheNextAdapterTried) {
    // The first gateway's ARP request hangs until the test lets it go, well after 5000 ms.
    struct Gate {
        // Both events are manual-reset and start unset: release lets the hanging request go on,
        // returned tells the test that it did.
        UniqueHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        UniqueHandle returned{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    };
    // Shared with the callable, because the hanging worker may still use the events after the
    // helper has given up on it.
    auto gate = std::make_shared<Gate>();
    auto arp = [gate](IPAddr destination, ULONG* mac, ULONG* length) -> DWORD {
        if (destination == inet_addr("10.0.0.1")) {
            // The limit ends the worker even if the test stops before it sets the event.
            WaitForSingleObject(gate->release.Get(), 30000);
            // These writes happen long after the helper stopped waiting, so mac and length must
            // still point to live memory then.
            std::memcpy(mac, OtherMac, 6);
            *length = 6;
            SetEvent(gate->returned.Get());
            return NO_ERROR;
        }
        std::memcpy(mac, GatewayMac, 6);
        return NO_ERROR;
    };
    // Both adapters would pass on address and gateway; only the time limit on the first one's ARP
    // request leads to the second.
    FakeAdapters adapters({
        {{"10.0.0.5"}, "10.0.0.1", {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE}},
        {{"10.7.0.5"}, "10.7.0.1", {0x02, 0x00, 0x00, 0x00, 0x00, 0x09}},
    });
    NetworkHelper helper(adapters.Query(), arp);

    const ULONGLONG start = GetTickCount64();
    NetworkInfo info;
    ASSERT_TRUE(helper.GetNetworkInfo(info));
    const ULONGLONG waited = GetTickCount64() - start;
    // The margin of 100 ms allows for the coarse steps of the tick count.
    EXPECT_GE(waited, QUELLAN_UTIL::ArpWaitMs - 100);
    // A request that runs out of time costs the adapter its place, whereas one that ends with an
    // error code keeps it.
    EXPECT_EQ(info.ip, "10.7.0.5");
    EXPECT_EQ(info.gatewayip, "10.7.0.1");
    EXPECT_EQ(info.gatewaymac, "a0-b1-c2-d3-e4-f5");

    // The late worker finishes on a request nobody waits for any more; its answer goes nowhere.
    SetEvent(gate->release.Get());
    ASSERT_EQ(WaitForSingleObject(gate->returned.Get(), 10000), WAIT_OBJECT_0);
    // The event is set just before the callable returns; the pause leaves the worker time to pass
    // its answer on, if it wrongly did so.
    Sleep(100);
    NetworkInfo again;
    ASSERT_TRUE(helper.GetNetworkInfo(again));
    EXPECT_EQ(again.gatewaymac, "a0-b1-c2-d3-e4-f5");
    EXPECT_EQ(again.gatewayip, "10.7.0.1");
}

TEST(NetworkHelper, FailedProbeIsRepeatedAndASuccessfulOneIsKept) {
    // The first adapter has nothing usable and the second lacks only a gateway, so the probe fails
    // but still has an address to leave behind.
    FakeAdapters adapters({{{"0.0.0.0"}, "0.0.0.0", {}}, {{"10.0.0.5"}, "0.0.0.0", {}}});
    FakeArp arp;
    arp.answers.push_back({"10.0.0.1", NO_ERROR, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}});
    NetworkHelper helper(adapters.Query(), arp.Request());
    NetworkInfo info;
    EXPECT_FALSE(helper.GetNetworkInfo(info));
    EXPECT_FALSE(helper.IsReady());
    // The output is written on failure too, so the return value, not a filled ip, tells whether
    // the record counts.
    EXPECT_EQ(info.ip, "10.0.0.5");  // what the last adapter examined left
    EXPECT_EQ(info.gatewayip, "0.0.0.0");
    EXPECT_EQ(info.mac, "");
    const size_t callsAfterFirst = adapters.sizesAsked.size();
    EXPECT_FALSE(helper.GetNetworkInfo(info));
    // A failed result is not kept: the second call reads the adapter list again.
    EXPECT_GT(adapters.sizesAsked.size(), callsAfterFirst);

    adapters.Replace({{{"10.0.0.5"}, "10.0.0.1", {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE}}});
    ASSERT_TRUE(helper.GetNetworkInfo(info));
    const size_t callsWhenReady = adapters.sizesAsked.size();

    // Network unplugged afterwards: nothing the client reports changes, nothing is probed.
    adapters.Replace({});
    adapters.FailWith(ERROR_NO_DATA);
    NetworkInfo later;
    ASSERT_TRUE(helper.GetNetworkInfo(later));
    // The same number of queries as before shows that the record came from memory; a new probe
    // would have met ERROR_NO_DATA.
    EXPECT_EQ(adapters.sizesAsked.size(), callsWhenReady);
    EXPECT_EQ(later.ip, "10.0.0.5");
    EXPECT_EQ(later.mac, "00-1a-2b-cc-dd-ee");
    EXPECT_EQ(later.gatewayip, "10.0.0.1");
    EXPECT_EQ(later.gatewaymac, "a0-b1-c2-d3-e4-f5");
}

// The UI thread's read: the record once a probe succeeded, never a probe of its own, and no
// wait for a probe that is blocked on its ARP request.
TEST(NetworkHelper, CopyingTheRecordNeverProbesNorWaitsForAProbe) {
    FakeAdapters adapters({{{"10.0.0.5"}, "10.0.0.1", {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE}}});
    auto release = std::make_shared<UniqueHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto arpCalls = std::make_shared<std::atomic<int>>(0);
    NetworkHelper helper(adapters.Query(), [release, arpCalls](IPAddr, ULONG* mac, ULONG* length) -> DWORD {
        ++*arpCalls;
        // A read that waited for the probe would take about these 3000 ms, far more than the 500
        // ms allowed below.
        WaitForSingleObject(release->Get(), 3000);
        std::memcpy(mac, GatewayMac, 6);
        *length = 6;
        return NO_ERROR;
    });
    NetworkInfo info;
    // Before the first probe there is no record, and the read says so instead of starting one.
    EXPECT_FALSE(helper.CopyRecord(info));
    EXPECT_TRUE(adapters.sizesAsked.empty()) << "the read probed";
    EXPECT_EQ(arpCalls->load(), 0);

    std::thread prober([&] {
        NetworkInfo probed;
        helper.GetNetworkInfo(probed);
    });
    while (arpCalls->load() == 0) Sleep(5);
    // The counter has moved, so the probe is now inside its ARP request and stays there until the
    // event is set.
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(helper.CopyRecord(info));
    EXPECT_LT(GetTickCount64() - start, 500u) << "the read waited for the probe";
    SetEvent(release->Get());
    // Joined before the next read, so that the probe has finished and its record is in place.
    prober.join();

    ASSERT_TRUE(helper.CopyRecord(info));
    EXPECT_EQ(info.ip, "10.0.0.5");
    EXPECT_EQ(info.mac, "00-1a-2b-cc-dd-ee");
    EXPECT_EQ(info.gatewayip, "10.0.0.1");
    EXPECT_EQ(info.gatewaymac, "a0-b1-c2-d3-e4-f5");
    EXPECT_EQ(arpCalls->load(), 1);
}

TEST(NetworkHelper, AdapterListUnavailableIsNotReadyWithoutALogLine) {
    FakeAdapters adapters({});
    // Any code other than ERROR_BUFFER_OVERFLOW ends the attempt; there is no size to try again
    // with.
    adapters.FailWith(ERROR_NO_DATA);
    FakeArp arp;
    NetworkHelper helper(adapters.Query(), arp.Request());
    DebugOutputCapture capture;
    NetworkInfo info;
    EXPECT_FALSE(helper.GetNetworkInfo(info));
    EXPECT_TRUE(capture.Lines().empty());

    // A second call that still fails after the size was given: not ready either.
    int call = 0;
    NetworkHelper growing(
        [&call](IP_ADAPTER_INFO*, ULONG* size) -> DWORD {
            // The first call names a size, as for a buffer that is too small, and the second fails
            // for another reason. The count of 2 below shows that no third attempt follows.
            if (++call == 1) {
                *size = 4096;
                return ERROR_BUFFER_OVERFLOW;
            }
            return ERROR_NOT_ENOUGH_MEMORY;
        },
        arp.Request());
    EXPECT_FALSE(growing.GetNetworkInfo(info));
    EXPECT_EQ(call, 2);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(NetworkHelper, AdapterWithoutAddressTakesTheHostAddress) {
    FakeAdapters adapters({{{"0.0.0.0"}, "10.0.0.1", {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE}}});
    FakeArp arp;
    arp.answers.push_back({"10.0.0.1", NO_ERROR, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}});
    NetworkHelper helper(adapters.Query(), arp.Request());
    const std::string host = helper.GetHostAddress();
    NetworkInfo info;
    const bool ready = helper.GetNetworkInfo(info);
    EXPECT_EQ(info.ip, host);
    // The host address depends on the machine and may not be valid, so the test asks only that
    // readiness agrees with it.
    EXPECT_EQ(ready, QUELLAN_UTIL::IsValidAddress(host));
}

TEST(NetworkHelper, HostAddressIsDottedAndCached) {
    NetworkHelper helper;
    const std::string first = helper.GetHostAddress();
    unsigned a, b, c, d;
    char rest;
    EXPECT_EQ(sscanf(first.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest), 4) << first;
    EXPECT_EQ(helper.GetHostAddress(), first);
}

TEST(NetworkHelper, ConcurrentCallersShareOneProbe) {
    FakeAdapters adapters({{{"10.0.0.5"}, "10.0.0.1", {0x00, 0x1A, 0x2B, 0xCC, 0xDD, 0xEE}}});
    auto arpCalls = std::make_shared<std::atomic<int>>(0);
    NetworkHelper helper(adapters.Query(), [arpCalls](IPAddr, ULONG* mac, ULONG*) -> DWORD {
        ++*arpCalls;
        Sleep(300);  // long enough for the other callers to arrive during the probe
        std::memcpy(mac, GatewayMac, 6);
        return NO_ERROR;
    });
    std::vector<NetworkInfo> seen(4);
    // Ints rather than bools, because vector<bool> packs its elements into shared words and
    // threads writing neighbours would race.
    std::vector<int> ready(4, 0);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, since the loop changes it while the threads run; each
        // thread writes only its own elements.
        callers.emplace_back([&, i] { ready[i] = helper.GetNetworkInfo(seen[i]); });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(*arpCalls, 1);
    // A single query, because one adapter with one address fits the first buffer and the callers
    // that waited did not probe again.
    EXPECT_EQ(adapters.sizesAsked.size(), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ready[i]);
        EXPECT_EQ(seen[i].ip, "10.0.0.5");
        EXPECT_EQ(seen[i].mac, "00-1a-2b-cc-dd-ee");
        EXPECT_EQ(seen[i].gatewaymac, "a0-b1-c2-d3-e4-f5");
    }
}

TEST(NetworkHelper, SystemProbeUnderThisMachinesAdapters) {
    // The real adapter list and the real ARP call. Which adapter passes depends on the
    // machine; the checks hold for any of them.
    NetworkHelper helper;
    DebugOutputCapture capture;
    NetworkInfo info;
    const bool ready = helper.GetNetworkInfo(info);
    if (!ready) {
        for (const std::string& line : capture.Lines()) {
            // Searching backwards from position 0 matches only at the start, so this tests the
            // prefix. Without a usable adapter no other kind of line may appear.
            EXPECT_EQ(line.rfind("[GetNetworkInfo] Invalid Ip: ", 0), 0u) << line;
        }
        GTEST_SKIP() << "no adapter with an address and a gateway here";
    }
    printf("system probe: ip %s mac %s gateway %s gateway mac '%s'\n", info.ip.c_str(), info.mac.c_str(),
           info.gatewayip.c_str(), info.gatewaymac.c_str());
    EXPECT_TRUE(QUELLAN_UTIL::IsValidAddress(info.ip));
    EXPECT_TRUE(QUELLAN_UTIL::IsValidAddress(info.gatewayip));
    // Six groups of two digits and five dashes: 12 + 5 = 17.
    EXPECT_EQ(info.mac.size(), 17u);
    EXPECT_TRUE(info.gatewaymac.empty() || info.gatewaymac.size() == 17u);
    const auto lines = capture.Lines();
    ASSERT_FALSE(lines.empty());
    // The success line comes last; lines about rejected adapters or a failed ARP request may stand
    // before it.
    EXPECT_EQ(lines.back(), "[GetNetworkInfo] IP:" + info.ip + " MAC:" + info.mac + " GatewayIP:" + info.gatewayip +
                                " GatewayMac:" + info.gatewaymac);
}
