// The dialer substitute "SpeedUpQn.exe": honours the dialer's side of the plug-in's contract
// (command line, named events, "G_MM_QUELLAN", datagrams to the status port, the time query,
// exit codes) and plays what its script says. A peer for tests and the demo only.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "peers/dialer/DialerScript.h"
#include "peers/dialer/DialerNames.h"
#include "peers/dialer/DialerWire.h"

using namespace DialerScript;
using namespace DialerNames;

namespace {

// Filled only when the whole command line is accepted; after a refusal the zeros remain.
struct Arguments {
    DWORD pluginProcessId = 0;
    int line = 0;
    int third = 0;
    int fourth = 0;
};

// "connect %d %d %d %d" after the program (quoted or not).
bool ParseArguments(const wchar_t* commandLine, Arguments& arguments) {
    const wchar_t* p = commandLine;
    if (*p == L'"') {
        // A quoted program path may hold spaces, so the search is for the closing quote; an
        // unquoted one ends at the first space.
        p = wcschr(p + 1, L'"');
        if (!p) return false;
        ++p;
    } else {
        while (*p && *p != L' ') ++p;
    }
    int pid = 0, line = 0, third = 0, fourth = 0;
    // Catches surplus text: with "connect 812 10001 0 0 x" the scan converts five fields, not
    // four, and the line is refused. One character plus the terminator fills the array.
    wchar_t tail[2] = {};
    if (swscanf(p, L" connect %d %d %d %d %1ls", &pid, &line, &third, &fourth, tail) != 4) return false;
    if (pid <= 0 || line < 10001 || line > 10006) return false;
    arguments = {static_cast<DWORD>(pid), line, third, fourth};
    return true;
}

// Played when there is no valid script or the script holds no runs; after its steps the dialer
// stays until a disconnect.
Run DefaultRun() {
    return MakeRun({State(100, 1), State(100, 2), Text(50, L"加速服务已连接")});
}

// Plays one run on the calling thread: Play waits out each delay, Do performs the step, and Leave
// ends the process. Since ExitProcess does not unwind the stack, a Dialer's destructor does not
// run on that way out; the system reclaims its handles and socket.
class Dialer {
public:
    Dialer(const Run& run, Journal* journal, int port) : run_(run), journal_(journal) {
        // Auto-reset and at first unsignalled: a signal set while a step is running is kept until
        // the next wait consumes it. If the event already exists, it is opened with the state it
        // has.
        disconnect_.Reset(CreateEventW(nullptr, FALSE, FALSE, DisconnectEvent));
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        target_.sin_family = AF_INET;
        target_.sin_port = htons(static_cast<u_short>(port));
        target_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }

    [[noreturn]] void Play() {
        for (int i = 0; i < run_.stepCount; ++i) {
            // The delay comes before its step, so a disconnect during the delay leaves that step
            // undone and uncounted.
            WaitOrLeave(static_cast<DWORD>(run_.steps[i].delayMs));
            Do(run_.steps[i]);
            if (journal_) InterlockedIncrement(&journal_->stepsDone);
        }
        // With ignoreDisconnect set this sleeps forever, and the process must be ended from
        // outside.
        WaitOrLeave(INFINITE);
        Leave(0);  // not reached: an endless wait ends only by a disconnect
    }

private:
    void WaitOrLeave(DWORD ms) {
        if (run_.ignoreDisconnect) {
            Sleep(ms);
            return;
        }
        // A delay of 0 still tests the event, so a pending disconnect is noticed between steps
        // that follow at once.
        if (WaitForSingleObject(disconnect_.Get(), ms) == WAIT_OBJECT_0) {
            if (journal_) InterlockedExchange(&journal_->disconnectSeen, 1);
            Leave(run_.disconnectExitCode);
        }
    }

    [[noreturn]] void Leave(int code) {
        if (journal_) {
            // The code is stored before the flag is raised, so a reader that sees exiting as 1
            // finds the final exit code.
            journal_->exitCode = code;
            InterlockedExchange(&journal_->exiting, 1);
        }
        ExitProcess(static_cast<UINT>(code));
    }

    void Send(const std::vector<uint8_t>& bytes) {
        sendto(socket_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
               reinterpret_cast<const sockaddr*>(&target_), sizeof(target_));
    }

    // Blocks the script for up to 3 seconds while it waits for the answer; a disconnect in that
    // time is acted on at the next wait. The sendto has bound the socket to a local port, and the
    // answer comes back to that port.
    void Query() {
        Send(DialerWire::Query());
        DWORD timeout = 3000;
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        // Larger than a valid reply, so that one of, say, 300 bytes is journaled with its true
        // length and refused by ReadReply; only its first 256 bytes are copied.
        uint8_t reply[512];
        const int received = recv(socket_, reinterpret_cast<char*>(reply), sizeof(reply), 0);
        // A timeout gives a negative result and an empty datagram gives 0; neither takes a slot.
        if (!journal_ || received <= 0) return;
        const LONG slot = journal_->replyCount;
        if (slot >= MaxReplies) return;
        journal_->replyLengths[slot] = received;
        std::memcpy(journal_->replies[slot], reply, received < 256 ? received : 256);
        uint32_t seconds = 0;
        journal_->repliesRead[slot] =
            DialerWire::ReadReply(reply, static_cast<size_t>(received), DialerWire::BuildMask(), seconds) ? 1 : 0;
        journal_->replySeconds[slot] = seconds;
        // Raised last, so a reader that goes by the count finds the slot complete.
        InterlockedIncrement(&journal_->replyCount);
    }

    void WriteProcessName(const Step& step) {
        // Kept open for the dialer's life, so the name is there whenever the plug-in looks.
        if (!nameMapping_)
            nameMapping_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ProcessNameBytes,
                                                  ProcessNameMapping));
        if (nameMapping_) {
            UniqueMappedView view(MapViewOfFile(nameMapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, ProcessNameBytes));
            if (view) {
                auto* bytes = static_cast<uint8_t*>(view.Get());
                std::memset(bytes, 0, ProcessNameBytes);
                const size_t chars = wcsnlen(step.text, TextChars);
                // With value 1 the text may fill the whole block and leave no terminator;
                // otherwise the last wchar_t stays zero from the memset.
                const size_t limit = step.value == 1 ? ProcessNameBytes : ProcessNameBytes - sizeof(wchar_t);
                const size_t length = chars * sizeof(wchar_t) < limit ? chars * sizeof(wchar_t) : limit;
                std::memcpy(bytes, step.text, length);
            }
        }
        // Signalled after the text is in place, so whoever wakes on it can read the name at once.
        UniqueHandle started(CreateEventW(nullptr, FALSE, FALSE, ProcessStartEvent));
        if (started) SetEvent(started.Get());
    }

    void Do(const Step& step) {
        switch (step.action) {
        case SendState: Send(DialerWire::State(static_cast<uint8_t>(step.value))); break;
        case SendRoundTrip: Send(DialerWire::Ping(static_cast<uint8_t>(step.value))); break;
        // The length is bounded by TextChars, so a text that fills its array without a terminator
        // is not read past the end.
        case SendText: Send(DialerWire::Text(std::wstring(step.text, wcsnlen(step.text, TextChars)))); break;
        case SendRaw: Send(std::vector<uint8_t>(step.raw, step.raw + step.length)); break;
        case QueryTime: Query(); break;
        case ProcessStart: WriteProcessName(step); break;
        // Needs no break, because Leave does not return.
        case Exit: Leave(step.value);
        // The write to address null raises an access violation; volatile keeps the compiler from
        // dropping it.
        case Crash: *static_cast<volatile int*>(nullptr) = 1; break;
        default: break;
        }
    }

    Run run_;
    Journal* journal_;
    UniqueHandle disconnect_;
    UniqueHandle nameMapping_;
    SOCKET socket_ = INVALID_SOCKET;
    sockaddr_in target_{};
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // A crash must end the process, not wait in a crash dialog.
    SetErrorMode(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    const wchar_t* commandLine = GetCommandLineW();
    Arguments arguments;
    const bool understood = ParseArguments(commandLine, arguments);
    // A command line that was not understood looks for a script under process id 0, so a test can
    // still have such a start journaled.
    View script = View::Open(understood ? arguments.pluginProcessId : 0);
    Journal* journal = nullptr;
    Run run = DefaultRun();
    int port = DialerWire::StatusPort;
    if (script.IsValid()) {
        // The atomic increment gives each start its own index, even when several dialers start
        // together.
        const LONG index = InterlockedIncrement(&script->startsClaimed) - 1;
        // Starts beyond the last run repeat it: with runCount 2, indexes 0, 1, 2, 3 play runs 0,
        // 1, 1, 1.
        if (script->runCount > 0) run = script->runs[index < script->runCount ? index : script->runCount - 1];
        if (script->udpPort > 0) port = script->udpPort;
        // Later starts still play their run, but without a journal.
        if (index < MaxRuns) {
            journal = &script->journal[index];
            journal->processId = GetCurrentProcessId();
            wcsncpy(journal->commandLine, commandLine, CommandLineChars - 1);
            InterlockedExchange(&journal->written, 1);
        }
    }
    // Checked only after the journal is set up, so that the refusal is recorded too.
    if (!understood) {
        if (journal) {
            journal->exitCode = ExitBadArguments;
            InterlockedExchange(&journal->exiting, 1);
        }
        return ExitBadArguments;
    }
    Dialer dialer(run, journal, port);
    dialer.Play();
}
