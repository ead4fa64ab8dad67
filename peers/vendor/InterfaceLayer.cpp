// A stand-in for the vendor acceleration library "interface_layer.dll". It answers every
// entry point from its script block and reports on a thread of its own, some milliseconds
// after the call, as the vendor does. Every call is written to the block's journal.
#include "peers/vendor/SessionReporter.h"
#include "peers/vendor/VendorScript.h"
#include "sdkbridge/PaceKitApi.h"

#include <cstring>

namespace {

VendorScript::View& Script() {
    // Never destroyed: the reporter thread may still read it while the process ends.
    static VendorScript::View* view = new VendorScript::View(VendorScript::View::Open());
    return *view;
}

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

extern "C" {

int32_t __cdecl StartBaseExistList(int32_t mode, ResultHook resultHook, void* resultContext,
                                   ProgressHook progressHook, void* progressContext) {
    VendorScript::View& s = Script();
    s.Record(VendorScript::CallStartBaseExistList, mode, 0, Address(reinterpret_cast<void*>(resultHook)),
             Address(resultContext), Address(reinterpret_cast<void*>(progressHook)), Address(progressContext));
    SessionReporter::Instance().Start({resultHook, resultContext, progressHook, progressContext},
                                      s->startSteps, s->startStepCount);
    return 0;
}

void __cdecl Stop(void) {
    VendorScript::View& s = Script();
    s.Record(VendorScript::CallStop);
    SessionReporter::Instance().Stop(s->stopSteps, s->stopStepCount);
}

int32_t __cdecl InitInterfaceByMac(void) {
    VendorScript::View& s = Script();
    s.Record(VendorScript::CallInitInterfaceByMac);
    return s->initInterfaceResult;
}

int32_t __cdecl FetchUIDAndTicket(const char* identification, int32_t* secondsLeft) {
    VendorScript::View& s = Script();
    s.Record(VendorScript::CallFetchUIDAndTicket, 0, 0, Address(identification), Address(secondsLeft));
    char* copy = s->lastIdentification;
    std::memset(copy, 0, VendorScript::IdentificationChars);
    if (identification) std::strncpy(copy, identification, VendorScript::IdentificationChars - 1);
    if (secondsLeft) *secondsLeft = s->secondsLeft;
    return s->ticketResult;
}

void __cdecl InitAPIVersion(int32_t version) { Script().Record(VendorScript::CallInitAPIVersion, version); }

void __cdecl SetGameId(int32_t game) { Script().Record(VendorScript::CallSetGameId, game); }

void __cdecl SetRegionId(int32_t region) { Script().Record(VendorScript::CallSetRegionId, region); }

void __cdecl SetChannelId(int32_t channel) { Script().Record(VendorScript::CallSetChannelId, channel); }

}  // extern "C"
