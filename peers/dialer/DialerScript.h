// The script and journal of the dialer substitute "SpeedUpQn.exe". They live in a page-file
// mapping named after the process id the dialer is given as its first argument (the plug-in
// that starts it), so a test, standing in for the plug-in, writes the script before the
// dialer exists and reads back what every run of it received. Without a block the dialer
// plays a default run: connected, accelerated, a status text, then it waits for the
// disconnect request and ends with 0.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace DialerScript {

inline constexpr int MaxRuns = 4;
inline constexpr int MaxSteps = 16;
inline constexpr int TextChars = 136;
inline constexpr int RawBytes = 300;
inline constexpr int MaxReplies = 4;
inline constexpr int CommandLineChars = 512;

enum Action : int32_t {
    SendState = 1,     // type 2 with `value`
    SendText,          // type 3 with `text`
    SendRoundTrip,     // type 4 with `value`
    QueryTime,         // type 1, then waits (bounded) for the reply and records it
    SendRaw,           // `length` bytes of `raw` as they are
    ProcessStart,      // `text` into "G_MM_QUELLAN" (`value` 1: all 260 bytes, no terminator), then the event
    Exit,              // ends the process with `value`
    Crash,             // an access violation
};

struct Step {
    int32_t delayMs;  // waited before the action; a disconnect request ends the wait
    int32_t action;
    int32_t value;
    int32_t length;
    wchar_t text[TextChars];
    uint8_t raw[RawBytes];
};

// One start of the dialer. Runs past the last scripted one replay the last.
struct Run {
    int32_t stepCount;
    Step steps[MaxSteps];
    int32_t ignoreDisconnect;    // 1: the disconnect request is never taken
    int32_t disconnectExitCode;  // exit code after a disconnect request
};

// What one run received and did.
struct Journal {
    volatile LONG written;  // 1 once the process id and command line are in
    DWORD processId;
    wchar_t commandLine[CommandLineChars];
    volatile LONG stepsDone;
    volatile LONG replyCount;
    int32_t replyLengths[MaxReplies];
    uint8_t replies[MaxReplies][256];
    int32_t repliesRead[MaxReplies];     // 1: the reply read as one under the build's mask
    uint32_t replySeconds[MaxReplies];   // the seconds it carried
    volatile LONG disconnectSeen;
    volatile LONG exiting;  // 1 just before the process ends on its own
    int32_t exitCode;
};

struct Block {
    volatile LONG initState;  // 0 fresh, 1 being filled, 2 ready
    int32_t udpPort;          // where the datagrams go (127.0.0.1); 23537 by default
    int32_t runCount;
    Run runs[MaxRuns];
    volatile LONG startsClaimed;
    Journal journal[MaxRuns];
};

Step State(int32_t delayMs, int32_t value);
Step Text(int32_t delayMs, const wchar_t* text);
Step RoundTrip(int32_t delayMs, int32_t value);
Step Query(int32_t delayMs);
Step Raw(int32_t delayMs, const std::vector<uint8_t>& bytes);
Step ProcessStarted(int32_t delayMs, const wchar_t* name, bool fillAll = false);
Step ExitWith(int32_t delayMs, int32_t code);
Step CrashNow(int32_t delayMs);

std::wstring BlockName(DWORD pluginProcessId);

// The block for dialers started by `pluginProcessId`. Create makes it (with no runs: every
// start plays the default run) and is what a test does; Open finds an existing one.
class View {
public:
    static View Create(DWORD pluginProcessId = GetCurrentProcessId());
    static View Open(DWORD pluginProcessId);

    bool IsValid() const { return block_ != nullptr; }
    Block* operator->() const { return block_; }

    void SetRuns(const std::vector<Run>& runs);
    int Starts() const { return static_cast<int>(block_->startsClaimed); }
    // Waits (bounded) until run `index` has recorded its start.
    bool WaitForStart(int index, DWORD timeoutMs = 10000) const;
    // Waits (bounded) until run `index` has done `steps` steps.
    bool WaitForSteps(int index, int steps, DWORD timeoutMs = 10000) const;

private:
    UniqueHandle mapping_;
    UniqueMappedView view_;
    Block* block_ = nullptr;
};

Run MakeRun(const std::vector<Step>& steps, bool ignoreDisconnect = false, int32_t disconnectExitCode = 0);

}  // namespace DialerScript
