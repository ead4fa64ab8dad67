#include "sdkbridge/SdkOperations.h"

#include "common/DebugLog.h"
#include "sdkbridge/ReportTranslation.h"
#include "sdkbridge/VendorBinding.h"

#include <windows.h>

#include <atomic>

namespace {

constexpr int32_t ChannelId = 24;
constexpr int32_t ApiVersion = 2;
constexpr int32_t AllServers = -1;

// Written by SdkStart, read by the hooks on the vendor's threads.
std::atomic<PaceKitCallback> reportCallback{nullptr};
// 1: no session running (or the last one has ended); 0: started and not yet ended.
std::atomic<int32_t> idle{1};

void __cdecl OnVendorResult(int32_t outcome, int32_t code, const wchar_t* message, void* context) {
    PaceKitCallback callback = reportCallback.load();
    if (!callback) return;
    const Translation t = TranslateResult(outcome, code, message);
    if (t.endsSession) idle.store(1);
    if (t.report) callback(t.kind, t.code, t.message, context);
}

void __cdecl OnVendorProgress(int32_t value, void* context) {
    if (PaceKitCallback callback = reportCallback.load()) callback(KindProgress, value, nullptr, context);
}

}  // namespace

bool __cdecl SdkLogin(const char* identification, int32_t* secondsLeft) {
    const VendorEntries* vendor = BindVendor();
    if (!vendor) return false;
    vendor->SetChannelId(ChannelId);
    vendor->InitAPIVersion(ApiVersion);
    const int32_t result = vendor->FetchUIDAndTicket(identification, secondsLeft);
    if (result != 0) DebugLog("[PaceKit] login refused by the vendor, result %d", static_cast<int>(result));
    return result == 0;
}

int32_t __cdecl SdkSelectGame(int32_t game, int32_t region) {
    const VendorEntries* vendor = BoundVendor();
    if (!vendor) return 0;
    vendor->SetGameId(game);
    vendor->SetRegionId(region);
    return vendor->InitInterfaceByMac();
}

bool __cdecl SdkStart(PaceKitCallback callback, void* context) {
    const VendorEntries* vendor = BoundVendor();
    if (!vendor) return false;
    // With no callback the session's end could never be heard, so it would stay running.
    if (!callback) {
        DebugLog("[PaceKit] start without a report callback refused");
        return false;
    }
    // Replaced before the idle test: a refused start still takes over the running session's reports.
    reportCallback.store(callback);
    int32_t expected = 1;
    if (!idle.compare_exchange_strong(expected, 0)) return false;
    vendor->StartBaseExistList(AllServers, OnVendorResult, context, OnVendorProgress, context);
    return true;
}

void __cdecl SdkStopWord(uint8_t wait) {
    const VendorEntries* vendor = BoundVendor();
    if (!vendor) return;
    vendor->Stop();
    if (wait == 0) return;
    for (unsigned waited = 0; idle.load() == 0; waited += StopPollMs) {
        if (waited >= StopWaitLimitMs) {
            DebugLog("[PaceKit] the vendor did not report the end of the session within %u ms", StopWaitLimitMs);
            return;
        }
        Sleep(StopPollMs);
    }
}
