/*
 * Holds a script and a journal of calls in shared memory named after a process id, so that whoever
 * opens the same id works on the same block. The first opener fills in the defaults while others
 * wait. The Set methods replace the steps, Record appends to the journal from any thread, and
 * Calls, which CountOf and WaitForCount build on, reads it back.
 */
#include "peers/vendor/VendorScript.h"

#include <cwchar>
#include <string>

namespace VendorScript {

namespace {

// Steps beyond MaxSteps are dropped, and the count is stored after the steps it covers.
void CopySteps(Step* target, int32_t& count, const Step* steps, size_t n) {
    if (n > static_cast<size_t>(MaxSteps)) n = MaxSteps;
    for (size_t i = 0; i < n; ++i) target[i] = steps[i];
    count = static_cast<int32_t>(n);
}

void FillDefaults(Block& b) {
    b.ticketResult = 0;
    b.secondsLeft = 3600;
    b.initInterfaceResult = 1;
    // Outcome 1 with code 0 leaves a session running in SessionReporter; the stop's code 10 below
    // ends it.
    b.startSteps[0] = Result(50, 1, 0);
    b.startStepCount = 1;
    b.stopSteps[0] = Result(50, 1, 10, L"加速已停止");
    b.stopStepCount = 1;
}

}  // namespace

// For process 1234 the name ends in ".1234". The "Local\" prefix limits it to one logon session,
// so both sides must run in the same one.
std::wstring BlockName(DWORD processId) { return L"Local\\MarloVendorScript." + std::to_wstring(processId); }

Step Result(int32_t delayMs, int32_t outcome, int32_t code, const wchar_t* message) {
    Step s = {};
    s.kind = ResultStep;
    s.delayMs = delayMs;
    s.outcome = outcome;
    s.code = code;
    if (message) {
        s.hasMessage = 1;
        // At most MessageChars - 1 characters are copied into a zeroed step, so the message is
        // always terminated.
        wcsncpy(s.message, message, MessageChars - 1);
    }
    return s;
}

Step Progress(int32_t delayMs, int32_t value) {
    Step s = {};
    s.kind = ProgressStep;
    s.delayMs = delayMs;
    // Progress has no field of its own: the value travels in code, which SessionReporter hands to
    // the progress hook.
    s.code = value;
    return s;
}

View View::Open(DWORD processId) {
    View v;
    const std::wstring name = BlockName(processId);
    // Opens the block if the name exists. A new one starts as zeros, which makes initState 0.
    v.mapping_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Block),
                                        name.c_str()));
    if (!v.mapping_) return v;
    v.view_.Reset(MapViewOfFile(v.mapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Block)));
    if (!v.view_) return v;
    v.block_ = static_cast<Block*>(v.view_.Get());
    Block& b = *v.block_;
    // initState goes from 0 (new) to 1 (being filled) to 2 (ready). The exchange lets exactly one
    // opener fill the block; the loop below holds the others until 2.
    if (InterlockedCompareExchange(&b.initState, 1, 0) == 0) {
        FillDefaults(b);
        InterlockedExchange(&b.initState, 2);
    }
    while (InterlockedCompareExchange(&b.initState, 2, 2) != 2) Sleep(1);
    return v;
}

void View::SetStartSteps(const std::vector<Step>& steps) {
    CopySteps(block_->startSteps, block_->startStepCount, steps.data(), steps.size());
}

void View::SetStopSteps(const std::vector<Step>& steps) {
    CopySteps(block_->stopSteps, block_->stopStepCount, steps.data(), steps.size());
}

void View::Record(int32_t call, int32_t arg, int32_t arg2, uintptr_t p0, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    // Reserving a slot atomically keeps concurrent callers apart. The counter runs on past
    // MaxCalls, so Calls has to cap it.
    const LONG index = InterlockedIncrement(&block_->callsReserved) - 1;
    if (index >= MaxCalls) return;
    CallRecord& r = block_->calls[index];
    r.call = call;
    r.arg = arg;
    r.arg2 = arg2;
    r.pointers[0] = p0;
    r.pointers[1] = p1;
    r.pointers[2] = p2;
    r.pointers[3] = p3;
    r.threadId = GetCurrentThreadId();
    // Set last: it tells Calls that the other fields are complete.
    InterlockedExchange(&r.written, 1);
}

std::vector<CallRecord> View::Calls() const {
    LONG count = InterlockedCompareExchange(&block_->callsReserved, 0, 0);
    if (count > MaxCalls) count = MaxCalls;
    std::vector<CallRecord> calls;
    for (LONG i = 0; i < count; ++i) {
        CallRecord& r = block_->calls[i];
        // A record being written right now is a moment away from complete.
        for (int spin = 0; spin < 1000 && InterlockedCompareExchange(&r.written, 1, 1) != 1; ++spin) Sleep(1);
        // After 1000 tries the record is copied as it stands, so check written before relying on
        // it.
        calls.push_back(r);
    }
    return calls;
}

int View::CountOf(int32_t call) const {
    int n = 0;
    for (const CallRecord& r : Calls()) n += r.call == call;
    return n;
}

bool View::WaitForCount(int32_t call, int count, DWORD timeoutMs) const {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        // Tested before the time limit, so a timeout of 0 still gets one look at the journal.
        if (CountOf(call) >= count) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(5);
    }
}

}  // namespace VendorScript
