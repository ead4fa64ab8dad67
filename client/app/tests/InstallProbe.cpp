// Run in a prefix after the launcher: checks that the installed client is running from the
// install folder with its window, then asks it to quit (message 3029) and waits for its end.
// Prints what it found; exit code 0 when everything held.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/Contract.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"

namespace {

int failures = 0;

void Check(bool ok, const std::wstring& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", WideToUtf8(what).c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

}  // namespace

int wmain() {
    const std::wstring install = InstallFolderW;
    HWND window = nullptr;
    for (int i = 0; i < 600 && !window; ++i) {
        window = FindWindowW(ClientWindowClassW, ClientWindowTitleW);
        if (!window) Sleep(100);
    }
    Check(window != nullptr, L"the client's window exists");
    if (!window) return 1;
    // The launcher starts the client after the whole file set is in place.
    for (const wchar_t* file : {L"Marlo加速.exe", L"QnUiLib.dll", L"PaceKit.dll", L"ver.ini", L"10m.mp3"})
        Check(GetFileAttributesW((install + file).c_str()) != INVALID_FILE_ATTRIBUTES, std::wstring(L"installed ") + file);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process.Get(), 0, image, &size);
    Check(_wcsicmp(image, (install + ClientExeNameW).c_str()) == 0, std::wstring(L"runs as ") + image);

    PostMessageW(window, 3029, 0, 0);
    bool ended = WaitForSingleObject(process.Get(), 30000) == WAIT_OBJECT_0;
    DWORD code = 1234;
    GetExitCodeProcess(process.Get(), &code);
    Check(ended && code == 0, L"ends with 0 after 3029 (" + std::to_wstring(code) + L")");
    return failures == 0 ? 0 : 1;
}
