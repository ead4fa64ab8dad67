// Scripts the dialer substitute for the plug-in that the end-to-end fault tests start:
//   marlo_dialer_script PLAY STOPFILE [--wait MS]
// waits (bounded) for the process "QuellanSpeed.dat", writes the script block named after its
// process id, keeps the block open until STOPFILE exists and then prints what every dialer run
// recorded, one line each:
//   run N pid=P steps=S disconnect=0|1 exiting=0|1 exit=C
// PLAY: "exit:CODE" (connecting, then ends with CODE), "crash" (connecting, then an access
// violation), "connecting" (stays connecting until the disconnect request), "ignore" (the
// default run, deaf to the disconnect request).
// Prints "script ready pid=P" once the block is written. Exit code 0 when scripted, 1 when the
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

bool MakeRun(const std::wstring& play, DialerScript::Run& run) {
    using namespace DialerScript;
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    DialerScript::Run run{};
    if (argc < 3 || !MakeRun(argv[1], run)) {
        std::fprintf(stderr, "usage: marlo_dialer_script exit:CODE|crash|connecting|ignore STOPFILE [--wait MS]\n");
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
    view.SetRuns({run});
    std::printf("script ready pid=%lu\n", pid);
    std::fflush(stdout);

    while (GetFileAttributesW(stopFile) == INVALID_FILE_ATTRIBUTES) Sleep(100);
    const int starts = view.Starts() < DialerScript::MaxRuns ? view.Starts() : DialerScript::MaxRuns;
    for (int i = 0; i < starts; ++i) {
        const DialerScript::Journal& j = view->journal[i];
        std::printf("run %d pid=%lu steps=%ld disconnect=%ld exiting=%ld exit=%ld\n", i, j.processId, j.stepsDone,
                    j.disconnectSeen, j.exiting, static_cast<long>(j.exitCode));
    }
    std::fflush(stdout);
    return 0;
}
