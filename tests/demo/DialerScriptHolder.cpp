// Scripts the dialer substitute for the plug-in that the end-to-end fault tests start:
//   marlo_dialer_script PLAY STOPFILE [--wait MS]
// waits (bounded) for the process "QuellanSpeed.dat", writes the script block named after its
// process id, keeps the block open until STOPFILE exists and then prints what every dialer run
// recorded, one line each:
//   run N pid=P steps=S disconnect=0|1 exiting=0|1 exit=C
// PLAY: "exit:CODE" (connecting, then ends with CODE), "crash" (connecting, then an access
// violation), "connecting" (stays connecting until the disconnect request), "ignore" (the
// default run, deaf to the disconnect request), "road" (the default run first; from the
// second start on also a round-trip time, a time query and a process start).
// Prints "script ready pid=P" once the block is written, and each time reply as it arrives:
//   reply run=N length=L read=0|1 seconds=S head=XX XX XX XX XX XX Exit code 0 when scripted, 1 when the
// plug-in never came, 2 for a usage error.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "peers/dialer/DialerScript.h"

namespace {

DWORD FindPlugin() {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        if (_wcsicmp(entry.szExeFile, L"QuellanSpeed.dat") == 0) return entry.th32ProcessID;
    return 0;
}

bool MakeRuns(const std::wstring& play, std::vector<DialerScript::Run>& runs) {
    using namespace DialerScript;
    if (play == L"road") {
        runs = {DialerScript::MakeRun({State(100, 1), State(100, 2), Text(50, L"加速服务已连接")}),
                DialerScript::MakeRun({State(100, 1), State(100, 2), Text(50, L"线路已切换, 加速服务已连接"),
                                       RoundTrip(100, 130), Query(100), ProcessStarted(200, L"TslGame.exe")})};
        return true;
    }
    runs.resize(1);
    DialerScript::Run& run = runs[0];
    if (play == L"crash") {
        run = DialerScript::MakeRun({State(0, 1), CrashNow(1500)});
    } else if (play.rfind(L"exit:", 0) == 0 && play.size() > 5) {
        run = DialerScript::MakeRun({State(0, 1), ExitWith(1500, _wtoi(play.c_str() + 5))});
    } else if (play == L"connecting") {
        run = DialerScript::MakeRun({State(0, 1)});
    } else if (play == L"ignore") {
        run = DialerScript::MakeRun({State(0, 1), State(200, 2), Text(200, L"已连接")}, true);
    } else {
        return false;
    }
    return true;
}

// The time replies that came since the last look, as the substitute read them.
void PrintNewReplies(const DialerScript::View& view, LONG* shown) {
    for (int run = 0; run < DialerScript::MaxRuns; ++run) {
        const DialerScript::Journal& j = view->journal[run];
        const LONG count = j.replyCount < DialerScript::MaxReplies ? j.replyCount : DialerScript::MaxReplies;
        for (; shown[run] < count; ++shown[run]) {
            const int i = shown[run];
            const uint8_t* r = j.replies[i];
            std::printf("reply run=%d length=%ld read=%ld seconds=%lu head=%02X %02X %02X %02X %02X %02X\n", run,
                        static_cast<long>(j.replyLengths[i]), static_cast<long>(j.repliesRead[i]),
                        static_cast<unsigned long>(j.replySeconds[i]), r[0], r[1], r[2], r[3], r[4], r[5]);
            std::fflush(stdout);
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<DialerScript::Run> runs;
    if (argc < 3 || !MakeRuns(argv[1], runs)) {
        std::fprintf(stderr, "usage: marlo_dialer_script exit:CODE|crash|connecting|ignore|road STOPFILE [--wait MS]\n");
        return 2;
    }
    const wchar_t* stopFile = argv[2];
    DWORD waitMs = 120000;
    if (argc >= 5 && std::wcscmp(argv[3], L"--wait") == 0) waitMs = static_cast<DWORD>(_wtoi(argv[4]));

    DWORD pid = 0;
    for (const ULONGLONG start = GetTickCount64(); !(pid = FindPlugin()); Sleep(5))
        if (GetTickCount64() - start > waitMs) return 1;
    DialerScript::View view = DialerScript::View::Create(pid);
    if (!view.IsValid()) return 1;
    view.SetRuns(runs);
    std::printf("script ready pid=%lu\n", pid);
    std::fflush(stdout);

    LONG shown[DialerScript::MaxRuns] = {};
    while (GetFileAttributesW(stopFile) == INVALID_FILE_ATTRIBUTES) {
        PrintNewReplies(view, shown);
        Sleep(100);
    }
    PrintNewReplies(view, shown);
    const int starts = view.Starts() < DialerScript::MaxRuns ? view.Starts() : DialerScript::MaxRuns;
    for (int i = 0; i < starts; ++i) {
        const DialerScript::Journal& j = view->journal[i];
        std::printf("run %d pid=%lu steps=%ld disconnect=%ld exiting=%ld exit=%ld\n", i, j.processId, j.stepsDone,
                    j.disconnectSeen, j.exiting, static_cast<long>(j.exitCode));
    }
    std::fflush(stdout);
    return 0;
}
