// Latency of the status chain: a state datagram sent as the dialer sends it -> the plug-in's
// listener -> its main window -> PM_SPEED_STATUS to the client window -> the handler ran.
// This process is the dialer's side and a stand-in client window ("Marlo加速", visible) at
// once, so sending and receiving are stamped with one clock. Beside the plug-in, in the same
// run and interleaved sample by sample, it measures a bare reference chain of the same hops
// (ReferencePeer.h) and prints p50/p99 of both and their ratios.
//
//   status_chain_bench [--plugin PATH] [--uid ID] [--samples N] [--warmup N] [--gap MS]
//                      [--ready-timeout S] [--settle S]
// With --plugin it starts the plug-in ("wndname:Marlo加速 uid:ID") after its window exists,
// waits until the plug-in reports "accelerated" on its own (the dialer's first run) and then
// --settle seconds (3), then measures; at the end it asks the plug-in to exit (PM_EXIT) and the dialer to disconnect.
// Without --plugin only the reference chain is measured.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/Percentiles.h"
#include "bench/ReferencePeer.h"
#include "common/Contract.h"
#include "common/UniqueHandle.h"
#include "common/Contract.h"
#include "plugin/core/dialer/DialerContract.h"
#include "plugin/core/udp/DialerDatagram.h"

namespace {

struct Options {
    std::wstring plugin;
    std::wstring uid = L"10086";
    int samples = 2000;
    int warmup = 50;
    DWORD gapMs = 5;
    DWORD readyTimeoutS = 180;
    DWORD settleS = 3;
};

// What the stand-in client window saw. Written on this thread only (sent messages are
// dispatched while it waits), so no lock.
struct Receipts {
    bool armed = false;
    WPARAM expected = 0;
    bool got = false;
    LARGE_INTEGER at{};
    int unsolicited2 = 0;   // PM_SPEED_STATUS 2 while not armed (the dialer's own reports)
    USHORT peerPort = 0;
};
Receipts receipts;
LARGE_INTEGER frequency;

LRESULT CALLBACK ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PM_SPEED_STATUS:
        if (receipts.armed && !receipts.got && wParam == receipts.expected) {
            QueryPerformanceCounter(&receipts.at);
            receipts.got = true;
        } else if (!receipts.armed && wParam == 2) {
            ++receipts.unsolicited2;
        }
        return 0;
    case PeerReadyMessage:
        receipts.peerPort = static_cast<USHORT>(wParam);
        return 0;
    case PM_CURRENT_LINE:
    case PM_SPEED_INVALIDATE:
    case WM_COPYDATA:
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Handles messages until `done` holds or the time is up; blocks in the wait, never polls.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    }
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

sockaddr_in Loopback(USHORT port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

// One sample: a state-2 datagram to `port`, then the wait for PM_SPEED_STATUS 2. The time
// in ms, or a negative value when nothing came within the bound.
double Sample(SOCKET s, USHORT port) {
    const std::vector<uint8_t> datagram = StateDatagram(DatagramConnectionState, 2);
    const sockaddr_in to = Loopback(port);
    receipts.expected = 2;
    receipts.got = false;
    receipts.armed = true;
    LARGE_INTEGER sent;
    QueryPerformanceCounter(&sent);
    sendto(s, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    const bool got = PumpUntil([] { return receipts.got; }, 3000);
    receipts.armed = false;
    return got ? Milliseconds(sent, receipts.at) : -1.0;
}

// The plug-in's answer to a remaining-time query, as the dialer reads it.
bool QueryRemainingTime(SOCKET s, uint32_t& seconds) {
    const std::vector<uint8_t> query = TimeQueryDatagram();
    const sockaddr_in to = Loopback(DialerStatusPort);
    sendto(s, reinterpret_cast<const char*>(query.data()), static_cast<int>(query.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    uint8_t reply[512];
    for (;;) {
        const int got = recv(s, reinterpret_cast<char*>(reply), sizeof(reply), 0);
        if (got == SOCKET_ERROR) return false;  // time-out (SO_RCVTIMEO) or an error
        if (ReadTimeReply(reply, static_cast<size_t>(got), BuildUdpMask(), seconds)) return true;
    }
}

bool ParseOptions(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == L"--plugin" && hasValue) o.plugin = argv[++i];
        else if (a == L"--uid" && hasValue) o.uid = argv[++i];
        else if (a == L"--samples" && hasValue) o.samples = _wtoi(argv[++i]);
        else if (a == L"--warmup" && hasValue) o.warmup = _wtoi(argv[++i]);
        else if (a == L"--gap" && hasValue) o.gapMs = static_cast<DWORD>(_wtoi(argv[++i]));
        else if (a == L"--ready-timeout" && hasValue) o.readyTimeoutS = static_cast<DWORD>(_wtoi(argv[++i]));
        else if (a == L"--settle" && hasValue) o.settleS = static_cast<DWORD>(_wtoi(argv[++i]));
        else return false;
    }
    return o.samples > 0 && o.warmup >= 0;
}

void PrintSummary(const char* name, const LatencySummary& s, int lost) {
    std::printf("%-16s samples %zu, lost %d: p50 %.3f ms  p99 %.3f ms  (mean %.3f, min %.3f, max %.3f)\n", name, s.count,
                lost, s.p50, s.p99, s.mean, s.min, s.max);
}

struct Child {
    UniqueHandle process;
    UniqueHandle thread;
};

bool Start(const std::wstring& application, std::wstring commandLine, const wchar_t* folder, Child& child) {
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi))
        return false;
    child.process.Reset(pi.hProcess);
    child.thread.Reset(pi.hThread);
    return true;
}

void EndPlugin(Child& plugin) {
    if (HWND window = FindWindowW(nullptr, PluginMainWindowTitleW)) PostMessageW(window, PM_EXIT, 0, 0);
    if (WaitForSingleObject(plugin.process.Get(), 10000) != WAIT_OBJECT_0) {
        std::printf("the plug-in did not end within 10 s of PM_EXIT; ended it\n");
        TerminateProcess(plugin.process.Get(), 1);
    }
    // PM_EXIT leaves the dialer running, as the client would end it by name afterwards.
    UniqueHandle disconnect(OpenEventW(EVENT_MODIFY_STATE, FALSE, DisconnectEventName));
    if (disconnect) SetEvent(disconnect.Get());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"--reference-peer")
        return RunReferencePeer(reinterpret_cast<HWND>(static_cast<uintptr_t>(_wtoi64(argv[2]))));
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: status_chain_bench [--plugin PATH] [--uid ID] [--samples N] [--warmup N] [--gap MS] [--ready-timeout S] [--settle S]\n");
        return 2;
    }
    QueryPerformanceFrequency(&frequency);

    WNDCLASSW wc{};
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MarloBenchClient";
    RegisterClassW(&wc);
    // Visible, top level, no parent: how the plug-in finds the client by its title.
    HWND client = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, ClientWindowTitleW, WS_POPUP | WS_VISIBLE, 0, 0, 32,
                                  32, nullptr, nullptr, wc.hInstance, nullptr);
    if (!client) {
        std::printf("the stand-in client window could not be created: %lu\n", GetLastError());
        return 1;
    }

    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    DWORD receiveBoundMs = 2000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveBoundMs), sizeof(receiveBoundMs));

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    Child peer;
    if (!Start(self, L"\"" + std::wstring(self) + L"\" --reference-peer " + std::to_wstring(reinterpret_cast<uintptr_t>(client)),
               nullptr, peer) ||
        !PumpUntil([] { return receipts.peerPort != 0; }, 30000)) {
        std::printf("the reference peer did not start\n");
        return 1;
    }

    Child plugin;
    const bool withPlugin = !options.plugin.empty();
    if (withPlugin) {
        std::wstring folder = options.plugin.substr(0, options.plugin.find_last_of(L'\\'));
        std::wstring commandLine =
            L"\"" + options.plugin + L"\" wndname:" + ClientWindowTitleW + L" uid:" + options.uid;
        if (!Start(options.plugin, commandLine, folder.c_str(), plugin)) {
            std::printf("the plug-in did not start: %lu\n", GetLastError());
            return 1;
        }
        ULONGLONG started = GetTickCount64();
        if (!PumpUntil([] { return receipts.unsolicited2 > 0; }, options.readyTimeoutS * 1000)) {
            std::printf("the plug-in never reported \"accelerated\" within %lu s\n", options.readyTimeoutS);
            EndPlugin(plugin);
            return 1;
        }
        std::printf("plug-in accelerated %.1f s after its start (the dialer's own report)\n",
                    static_cast<double>(GetTickCount64() - started) / 1000.0);
        // Let the dialer's status text and the plug-in's start-up work (the sign-in's quick
        // heartbeats among them) settle.
        PumpUntil([] { return false; }, options.settleS * 1000);
        uint32_t seconds = 0;
        if (QueryRemainingTime(s, seconds))
            std::printf("plug-in answers the time query: %u s left\n", seconds);
        else
            std::printf("the plug-in did not answer the time query\n");
    }

    std::vector<double> reference, chain;
    int referenceLost = 0, chainLost = 0;
    const int total = options.warmup + options.samples;
    for (int i = 0; i < total; ++i) {
        // Alternate which chain goes first, so neither always follows the other's tail.
        for (int k = 0; k < 2; ++k) {
            const bool ofPlugin = ((i + k) % 2) == 1;
            if (ofPlugin && !withPlugin) continue;
            const double ms = Sample(s, ofPlugin ? DialerStatusPort : receipts.peerPort);
            if (i < options.warmup) continue;
            if (ms < 0) ++(ofPlugin ? chainLost : referenceLost);
            else (ofPlugin ? chain : reference).push_back(ms);
            if (options.gapMs) Sleep(options.gapMs);
        }
    }

    std::printf("status chain: %d samples per chain after %d warm-up, %lu ms between samples, QueryPerformanceCounter of this process\n",
                options.samples, options.warmup, options.gapMs);
    const LatencySummary ref = Summarise(reference);
    PrintSummary("reference chain", ref, referenceLost);
    int rc = 0;
    if (withPlugin) {
        const LatencySummary real = Summarise(chain);
        PrintSummary("plug-in chain", real, chainLost);
        if (ref.p50 > 0 && ref.p99 > 0) {
            std::printf("ratio p50 plug-in/reference: %.2f (goal 1.25)\n", real.p50 / ref.p50);
            std::printf("ratio p99 plug-in/reference: %.2f (goal 1.25)\n", real.p99 / ref.p99);
        }
        if (real.count == 0) rc = 1;
        EndPlugin(plugin);
    }
    const uint8_t quit = PeerQuitDatagram;
    const sockaddr_in peerAddress = Loopback(receipts.peerPort);
    sendto(s, reinterpret_cast<const char*>(&quit), 1, 0, reinterpret_cast<const sockaddr*>(&peerAddress), sizeof(peerAddress));
    if (WaitForSingleObject(peer.process.Get(), 5000) != WAIT_OBJECT_0) TerminateProcess(peer.process.Get(), 1);
    closesocket(s);
    WSACleanup();
    DestroyWindow(client);
    return ref.count == 0 ? 1 : rc;
}
