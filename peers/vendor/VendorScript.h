// The script and call journal of the vendor library substitute. They live in a page-file
// mapping named after the process that hosts the substitute, so a test (or a demo tool)
// can script it and read what it was asked without loading it: the bridge must be the one
// that loads "interface_layer.dll". Any module of that process opens the same block.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace VendorScript {

inline constexpr int MaxSteps = 12;
inline constexpr int MaxCalls = 256;
inline constexpr int MessageChars = 64;
inline constexpr int IdentificationChars = 128;

enum StepKind : int32_t { ResultStep = 1, ProgressStep = 2 };

// One report the substitute makes on its own thread, `delayMs` after the previous one (or
// after the call that queued it). A progress step reports `code` as the value.
struct Step {
    int32_t kind;
    int32_t delayMs;
    int32_t outcome;
    int32_t code;
    int32_t hasMessage;  // 0: the report carries a null message
    wchar_t message[MessageChars];
};

enum Call : int32_t {
    CallStartBaseExistList = 1,
    CallStop,
    CallInitInterfaceByMac,
    CallFetchUIDAndTicket,
    CallInitAPIVersion,
    CallSetGameId,
    CallSetRegionId,
    CallSetChannelId,
    ResultDelivered,    // a result hook call has returned: arg outcome, arg2 code
    ProgressDelivered,  // a progress hook call has returned: arg value
};

struct CallRecord {
    volatile LONG written;  // set last, once the fields below are complete
    int32_t call;
    int32_t arg;
    int32_t arg2;
    uintptr_t pointers[4];
    DWORD threadId;
};

struct Block {
    volatile LONG initState;  // 0 fresh, 1 being filled with defaults, 2 ready

    // What the entry points answer.
    int32_t ticketResult;         // FetchUIDAndTicket's result (0 accepts the login)
    int32_t secondsLeft;          // written through FetchUIDAndTicket's second argument
    int32_t initInterfaceResult;  // InitInterfaceByMac's result
    // Reports after StartBaseExistList and after Stop (no steps: that call never reports).
    int32_t startStepCount;
    Step startSteps[MaxSteps];
    int32_t stopStepCount;
    Step stopSteps[MaxSteps];

    // What the substitute was asked, in order.
    volatile LONG callsReserved;
    CallRecord calls[MaxCalls];
    char lastIdentification[IdentificationChars];
};

Step Result(int32_t delayMs, int32_t outcome, int32_t code, const wchar_t* message = nullptr);
Step Progress(int32_t delayMs, int32_t value);

// The block of process `processId`, created with the defaults if nobody has made it yet:
// login accepted with 3600 s left, InitInterfaceByMac 1, "started" 50 ms after a start and
// a stop report (1, 10, "加速已停止") 50 ms after a stop.
class View {
public:
    static View Open(DWORD processId = GetCurrentProcessId());

    bool IsValid() const { return block_ != nullptr; }
    Block* operator->() const { return block_; }
    Block& Get() const { return *block_; }

    void SetStartSteps(const std::vector<Step>& steps);
    void SetStopSteps(const std::vector<Step>& steps);

    void Record(int32_t call, int32_t arg = 0, int32_t arg2 = 0, uintptr_t p0 = 0, uintptr_t p1 = 0,
                uintptr_t p2 = 0, uintptr_t p3 = 0);
    std::vector<CallRecord> Calls() const;
    int CountOf(int32_t call) const;
    // Waits (bounded) until `call` has been recorded `count` times in all.
    bool WaitForCount(int32_t call, int count, DWORD timeoutMs = 5000) const;

private:
    UniqueHandle mapping_;
    UniqueMappedView view_;
    Block* block_ = nullptr;
};

std::wstring BlockName(DWORD processId);

}  // namespace VendorScript
