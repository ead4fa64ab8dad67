// The floor of the client's start-up: the same work done bare in one small program. It
// shows one window, fetches the page and its script with WinHTTP (one session, as a page
// fetch makes), starts the JScript engine once and runs one statement. Each step is told as
// a debugger-output line ("floor: ..."), read by the driver from Wine's debugstr channel
// beside the client's own lines, so both are stamped by one clock.
//
//   startup_floor PAGE_URL SCRIPT_URL
#include <windows.h>

#include "bench/BareScriptSite.h"
#include <activscp.h>
#include <winhttp.h>

#include <memory>
#include <string>

namespace {

constexpr CLSID JScriptClsid = {0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};

struct InternetCloser {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// Bytes of one GET, or -1 on any failure.
long Fetch(HINTERNET session, const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    wchar_t host[256] = {}, path[2048] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return -1;
    Internet connection(WinHttpConnect(session, host, parts.nPort, 0));
    if (!connection) return -1;
    Internet request(WinHttpOpenRequest(connection.get(), L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return -1;
    long total = 0;
    char chunk[8192];
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), chunk, sizeof(chunk), &read) || read == 0) break;
        total += static_cast<long>(read);
    }
    return total;
}

bool RunOneStatement() {
    BareScriptSite site;
    IActiveScript* script = nullptr;
    if (FAILED(CoCreateInstance(JScriptClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                                reinterpret_cast<void**>(&script))))
        return false;
    IActiveScriptParse* parse = nullptr;
    bool ran = SUCCEEDED(script->SetScriptSite(&site)) &&
               SUCCEEDED(script->QueryInterface(__uuidof(IActiveScriptParse), reinterpret_cast<void**>(&parse))) &&
               SUCCEEDED(parse->InitNew()) && SUCCEEDED(script->SetScriptState(SCRIPTSTATE_CONNECTED)) &&
               SUCCEEDED(parse->ParseScriptText(L"var floorStarted = 1;", nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                                nullptr));
    if (parse) parse->Release();
    script->Close();
    script->Release();
    return ran;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    OutputDebugStringA("floor: started");
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"MarloStartupFloor";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"floor", WS_POPUP, 100, 100, 600, 400, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (!window) return 3;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    OutputDebugStringA("floor: window shown");

    Internet session(WinHttpOpen(L"Marlo", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session || Fetch(session.get(), argv[1]) < 0 || Fetch(session.get(), argv[2]) < 0) return 4;
    OutputDebugStringA("floor: page and script fetched");

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 5;
    const bool ran = RunOneStatement();
    OutputDebugStringA(ran ? "floor: script ran" : "floor: script failed");
    CoUninitialize();
    DestroyWindow(window);
    return ran ? 0 : 6;
}
