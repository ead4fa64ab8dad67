/*
 * Builds dialer scripts and shares them through a named memory block. The small step functions
 * fill fixed-size Step records, MakeRun packs them into a Run, and View::SetRuns copies the runs
 * into the block. The creator marks the block ready, the other side opens it by the same process
 * id, and the wait functions poll the journal for progress. Input beyond the fixed array sizes is
 * cut without an error.
 */
#include "peers/dialer/DialerScript.h"

#include <cstring>
#include <cwchar>

namespace DialerScript {

namespace {

Step MakeStep(int32_t delayMs, int32_t action, int32_t value = 0) {
    Step step{};
    step.delayMs = delayMs;
    step.action = action;
    step.value = value;
    return step;
}

Step WithText(Step step, const wchar_t* text) {
    // Copies at most 135 characters. wcsncpy does not terminate a text that long, so the end
    // relies on the zeros from MakeStep.
    wcsncpy(step.text, text, TextChars - 1);
    return step;
}

}  // namespace

Step State(int32_t delayMs, int32_t value) { return MakeStep(delayMs, SendState, value); }
Step Text(int32_t delayMs, const wchar_t* text) { return WithText(MakeStep(delayMs, SendText), text); }
Step RoundTrip(int32_t delayMs, int32_t value) { return MakeStep(delayMs, SendRoundTrip, value); }
Step Query(int32_t delayMs) { return MakeStep(delayMs, QueryTime); }
Step Raw(int32_t delayMs, const std::vector<uint8_t>& bytes) {
    Step step = MakeStep(delayMs, SendRaw);
    // At most 300 bytes are kept; `length` records the number kept, not the number given.
    step.length = static_cast<int32_t>(bytes.size() < RawBytes ? bytes.size() : RawBytes);
    for (int32_t i = 0; i < step.length; ++i) step.raw[i] = bytes[i];
    return step;
}
Step ProcessStarted(int32_t delayMs, const wchar_t* name, bool fillAll) {
    return WithText(MakeStep(delayMs, ProcessStart, fillAll ? 1 : 0), name);
}
Step ExitWith(int32_t delayMs, int32_t code) { return MakeStep(delayMs, Exit, code); }
Step CrashNow(int32_t delayMs) { return MakeStep(delayMs, Crash); }

Run MakeRun(const std::vector<Step>& steps, bool ignoreDisconnect, int32_t disconnectExitCode) {
    Run run{};
    // Steps after the sixteenth are dropped.
    run.stepCount = static_cast<int32_t>(steps.size() < MaxSteps ? steps.size() : MaxSteps);
    for (int32_t i = 0; i < run.stepCount; ++i) run.steps[i] = steps[i];
    run.ignoreDisconnect = ignoreDisconnect ? 1 : 0;
    run.disconnectExitCode = disconnectExitCode;
    return run;
}

std::wstring BlockName(DWORD pluginProcessId) {
    // Process 1234 gives "Local\MarloDialerScript.1234". The Local prefix keeps the name within
    // one logon session, so both sides have to run in the same one.
    return L"Local\\MarloDialerScript." + std::to_wstring(pluginProcessId);
}

View View::Create(DWORD pluginProcessId) {
    View view;
    const std::wstring name = BlockName(pluginProcessId);
    view.mapping_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Block), name.c_str()));
    if (!view.mapping_) return view;
    // Has to be read before the next Windows call, which may overwrite the last error.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    view.view_.Reset(MapViewOfFile(view.mapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Block)));
    view.block_ = static_cast<Block*>(view.view_.Get());
    if (!view.block_) return view;
    // Whoever creates the block writes a fresh script, also over one a late dialer still holds.
    if (existed) std::memset(view.block_, 0, sizeof(Block));
    view.block_->udpPort = 23537;
    // Comes last: whoever sees 2 must find the cleared block and the port already in place.
    InterlockedExchange(&view.block_->initState, 2);
    return view;
}

View View::Open(DWORD pluginProcessId) {
    View view;
    const std::wstring name = BlockName(pluginProcessId);
    view.mapping_.Reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    if (!view.mapping_) return view;
    view.view_.Reset(MapViewOfFile(view.mapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Block)));
    view.block_ = static_cast<Block*>(view.view_.Get());
    // A block that is not ready counts as absent. Open does not wait, so a caller that wants to
    // retry has to call it again.
    if (view.block_ && view.block_->initState != 2) view.block_ = nullptr;
    return view;
}

// Needs a valid view. Nothing locks the block, so the runs have to be in place before a dialer
// reads them.
void View::SetRuns(const std::vector<Run>& runs) {
    block_->runCount = static_cast<int32_t>(runs.size() < MaxRuns ? runs.size() : MaxRuns);
    for (int32_t i = 0; i < block_->runCount; ++i) block_->runs[i] = runs[i];
}

// Polls every 10 ms. `index` is not checked and has to be below MaxRuns.
bool View::WaitForStart(int index, DWORD timeoutMs) const {
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < timeoutMs; Sleep(10)) {
        if (block_->journal[index].written) return true;
    }
    // The last look catches a start recorded during the final sleep, and it is the only one when
    // the timeout is 0.
    return block_->journal[index].written != 0;
}

bool View::WaitForSteps(int index, int steps, DWORD timeoutMs) const {
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < timeoutMs; Sleep(10)) {
        // The counter can pass the target between two polls, so equality would not do.
        if (block_->journal[index].stepsDone >= steps) return true;
    }
    return block_->journal[index].stepsDone >= steps;
}

}  // namespace DialerScript
