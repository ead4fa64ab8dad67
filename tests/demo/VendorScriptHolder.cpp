// Scripts the vendor library substitute inside the client for the SDK-mode road:
//   marlo_vendor_script STOPFILE [--wait MS]
// waits (bounded) for the process "Marlo加速.exe", writes the script block named after its
// process id before the client's first start, and keeps it open until STOPFILE exists.
// The first start reports "started" (code 0), then 0.8 s later code 10 with "成功", which the
// bridge turns into a retry (code 21); every later start only reports "started". Prints
// "script ready pid=P", and one line for each call and delivered report it sees:
//   vendor call N: KIND arg=A arg2=B
// Exit code 0 when scripted, 1 when the client never came.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

#include "common/UniqueHandle.h"
#include "peers/vendor/VendorScript.h"

namespace {

DWORD FindClient() {
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        if (_wcsicmp(entry.szExeFile, L"Marlo加速.exe") == 0) return entry.th32ProcessID;
    return 0;
}

const char* CallName(int32_t call) {
    switch (call) {
    case VendorScript::CallStartBaseExistList: return "StartBaseExistList";
    case VendorScript::CallStop: return "Stop";
    case VendorScript::CallInitInterfaceByMac: return "InitInterfaceByMac";
    case VendorScript::CallFetchUIDAndTicket: return "FetchUIDAndTicket";
    case VendorScript::CallInitAPIVersion: return "InitAPIVersion";
    case VendorScript::CallSetGameId: return "SetGameId";
    case VendorScript::CallSetRegionId: return "SetRegionId";
    case VendorScript::CallSetChannelId: return "SetChannelId";
    case VendorScript::ResultDelivered: return "result delivered";
    case VendorScript::ProgressDelivered: return "progress delivered";
    default: return "?";
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: marlo_vendor_script STOPFILE [--wait MS]\n");
        return 2;
    }
    const wchar_t* stopFile = argv[1];
    DWORD waitMs = 120000;
    if (argc >= 4 && std::wcscmp(argv[2], L"--wait") == 0) waitMs = static_cast<DWORD>(_wtoi(argv[3]));

    DWORD pid = 0;
    for (const ULONGLONG start = GetTickCount64(); !(pid = FindClient()); Sleep(5))
        if (GetTickCount64() - start > waitMs) return 1;
    VendorScript::View view = VendorScript::View::Open(pid);
    if (!view.IsValid()) return 1;
    using VendorScript::Result;
    view.SetStartSteps({Result(100, 1, 0, L"加速已启动"), VendorScript::Progress(100, 100), Result(800, 1, 10, L"成功")});
    std::printf("script ready pid=%lu\n", pid);
    std::fflush(stdout);

    bool retryScripted = false;
    size_t shown = 0;
    for (bool last = false; !last; Sleep(50)) {
        last = GetFileAttributesW(stopFile) != INVALID_FILE_ATTRIBUTES;
        // The retry's start must only report "started": set once the first start has taken its steps.
        if (!retryScripted && view.CountOf(VendorScript::CallStartBaseExistList) >= 1) {
            view.SetStartSteps({Result(100, 1, 0, L"加速已启动")});
            retryScripted = true;
        }
        const std::vector<VendorScript::CallRecord> calls = view.Calls();
        for (; shown < calls.size(); ++shown)
            std::printf("vendor call %u: %s arg=%ld arg2=%ld\n", static_cast<unsigned>(shown), CallName(calls[shown].call),
                        static_cast<long>(calls[shown].arg), static_cast<long>(calls[shown].arg2));
        std::fflush(stdout);
    }
    return 0;
}
