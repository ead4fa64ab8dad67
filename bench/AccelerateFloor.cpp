// The floor of the time to accelerate: the hops between the page's speed-up call and the
// page's "speed finished" done bare, by three roles of this one program.
//   accelerate_floor URL1 URL2          the client's side: a window and a started script
//                                       engine; it starts the second role and, when told the
//                                       state, calls one script function
//   accelerate_floor --plugin URL1 URL2 finds that window, makes the two HTTPS requests (libcurl)
//                                       each on a fresh connection, binds a UDP socket read by a worker
//                                       thread, starts the third role; the worker hands the
//                                       datagram to its window with a sent message, the window
//                                       sends the state to the client's window
//   accelerate_floor --dialer PORT      sends one state datagram and ends
// So: two process starts, two HTTPS requests, one datagram, two sent messages, one script call.
// Every role prints "stamp NAME QPC" lines on the first role's standard output (inherited), one
// clock for all; the first role prints "frequency F" and "floor done" or "floor failed".
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "bench/BareScriptSite.h"
#include <activscp.h>

#include <curl/curl.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "common/UniqueHandle.h"

namespace {

constexpr wchar_t ClientClass[] = L"MarloAccelerateFloorClient";
constexpr wchar_t PluginClass[] = L"MarloAccelerateFloorPlugin";
constexpr UINT StateMessage = WM_APP + 7;   // plug-in window -> client window: wParam = state
constexpr UINT RelayMessage = WM_APP + 8;   // plug-in worker -> its window
constexpr DWORD BoundMs = 30000;
constexpr CLSID JScriptClsid = {0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};

void Stamp(const char* name) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::printf("stamp %s %lld\n", name, static_cast<long long>(now.QuadPart));
    std::fflush(stdout);
}

bool StartSelf(const std::wstring& arguments, PROCESS_INFORMATION& pi) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    return CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
}

// ---- the client's side --------------------------------------------------------------------
struct Client {
    BareScriptSite site;
    IActiveScript* engine = nullptr;
    IDispatch* script = nullptr;
    DISPID finished = 0;
    bool done = false;
    bool called = false;
} client;

bool StartEngine() {
    if (FAILED(CoCreateInstance(JScriptClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                                reinterpret_cast<void**>(&client.engine))))
        return false;
    IActiveScriptParse* parse = nullptr;
    bool ok = SUCCEEDED(client.engine->SetScriptSite(&client.site)) &&
              SUCCEEDED(client.engine->QueryInterface(__uuidof(IActiveScriptParse), reinterpret_cast<void**>(&parse))) &&
              SUCCEEDED(parse->InitNew()) &&
              SUCCEEDED(parse->ParseScriptText(L"var speeding = false; function speedFinished() { speeding = true; }",
                                               nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr)) &&
              SUCCEEDED(client.engine->SetScriptState(SCRIPTSTATE_CONNECTED)) &&
              SUCCEEDED(client.engine->GetScriptDispatch(nullptr, &client.script));
    if (parse) parse->Release();
    if (!ok) return false;
    LPOLESTR name = const_cast<LPOLESTR>(L"speedFinished");
    return SUCCEEDED(client.script->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &client.finished));
}

LRESULT CALLBACK ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == StateMessage && wParam == 2 && !client.done) {
        Stamp("client-told");
        DISPPARAMS none{};
        VARIANT result;
        VariantInit(&result);
        client.called = SUCCEEDED(client.script->Invoke(client.finished, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                        &none, &result, nullptr, nullptr));
        VariantClear(&result);
        Stamp("page-told");
        client.done = true;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int RunClient(const wchar_t* url1, const wchar_t* url2) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::printf("frequency %lld\n", static_cast<long long>(frequency.QuadPart));
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = ClientClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, ClientClass, L"floor client", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    if (!window || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) || !StartEngine()) {
        std::printf("floor failed: set-up\n");
        return 3;
    }
    Stamp("speed-up");
    PROCESS_INFORMATION pi{};
    if (!StartSelf(std::wstring(L"--plugin \"") + url1 + L"\" \"" + url2 + L"\"", pi)) {
        std::printf("floor failed: start %lu\n", GetLastError());
        return 4;
    }
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    Stamp("plugin-started");
    const ULONGLONG deadline = GetTickCount64() + BoundMs;
    while (!client.done && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    WaitForSingleObject(process.Get(), 5000);
    client.script->Release();
    client.engine->Close();
    client.engine->Release();
    DestroyWindow(window);
    CoUninitialize();
    std::printf(client.done && client.called ? "floor done\n" : "floor failed: no state\n");
    return client.done && client.called ? 0 : 5;
}

// ---- the plug-in's side -------------------------------------------------------------------
struct Plugin {
    HWND client = nullptr;
    HWND window = nullptr;
    SOCKET socket = INVALID_SOCKET;
    bool told = false;
} plugin;

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// One GET on a fresh handle, so no connection is reused between the two requests; libcurl
// over Schannel, as the plug-in makes them. The substitute's certificate is the build's own;
// checking it against the trust store is not what is measured.
bool HttpsGet(const std::string& url) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return result == CURLE_OK;
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);  // URLs are ASCII
    return out;
}

LRESULT CALLBACK PluginProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RelayMessage) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(plugin.client, StateMessage, wParam, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, 2000, &result);
        plugin.told = true;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

DWORD WINAPI PluginWorker(void*) {
    unsigned char buffer[512];
    const int received = recv(plugin.socket, reinterpret_cast<char*>(buffer), sizeof(buffer), 0);
    if (received >= 3) {
        Stamp("first-state");
        SendMessageW(plugin.window, RelayMessage, buffer[2], 0);
    }
    return 0;
}

int RunPlugin(const wchar_t* url1, const wchar_t* url2) {
    Stamp("plugin-running");
    plugin.client = FindWindowW(ClientClass, nullptr);
    if (!plugin.client) return 2;
    Stamp("client-window-found");
    WNDCLASSW wc{};
    wc.lpfnWndProc = PluginProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = PluginClass;
    RegisterClassW(&wc);
    plugin.window = CreateWindowExW(0, PluginClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    WSADATA data{};
    if (!plugin.window || WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
    plugin.socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (plugin.socket == INVALID_SOCKET || bind(plugin.socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ||
        getsockname(plugin.socket, reinterpret_cast<sockaddr*>(&address), &size))
        return 3;
    DWORD recvBound = BoundMs;
    setsockopt(plugin.socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&recvBound), sizeof(recvBound));
    UniqueHandle worker(CreateThread(nullptr, 0, PluginWorker, nullptr, 0, nullptr));
    if (!worker) return 4;
    curl_global_init(CURL_GLOBAL_ALL);
    if (!HttpsGet(Narrow(url1))) return 5;
    Stamp("version-check-answered");
    if (!HttpsGet(Narrow(url2))) return 5;
    Stamp("heartbeat-answered");
    PROCESS_INFORMATION pi{};
    if (!StartSelf(L"--dialer " + std::to_wstring(ntohs(address.sin_port)), pi)) return 6;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    Stamp("dialer-started");
    const ULONGLONG deadline = GetTickCount64() + BoundMs;
    while (!plugin.told && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    closesocket(plugin.socket);
    WaitForSingleObject(worker.Get(), 2000);
    WaitForSingleObject(process.Get(), 2000);
    WSACleanup();
    return plugin.told ? 0 : 7;
}

// ---- the dialer's side --------------------------------------------------------------------
int RunDialer(int port) {
    Stamp("dialer-running");
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned char state[3] = {2, 1, 2};
    const int sent = sendto(s, reinterpret_cast<const char*>(state), sizeof(state), 0,
                            reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    closesocket(s);
    WSACleanup();
    return sent == sizeof(state) ? 0 : 4;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--dialer") == 0) return RunDialer(_wtoi(argv[2]));
    if (argc == 4 && std::wcscmp(argv[1], L"--plugin") == 0) return RunPlugin(argv[2], argv[3]);
    if (argc == 3) return RunClient(argv[1], argv[2]);
    std::fprintf(stderr, "usage: accelerate_floor URL1 URL2\n");
    return 2;
}
