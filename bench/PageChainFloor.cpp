// The floor of the status chain to the page: the bare reference chain (ReferencePeer.h: a
// process whose worker thread receives the datagram and hands it to its window with a sent
// message, the window sending PM_SPEED_STATUS on) ending in a stand-in client window that
// makes one script call: a JScript function shaped as the page's "speed finished" function,
// which tells the host through its external object, as the page does. The host writes that
// as a debugger-output line, as the client does, and the driver reads it.
//
//   page_chain_floor      prints "port N" (the peer's UDP port) once ready, runs until its
//                         standard input closes
#include <windows.h>
#include <activscp.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "bench/BareScriptSite.h"
#include "bench/ReferencePeer.h"
#include "common/UniqueHandle.h"
#include "common/Contract.h"

namespace {

constexpr CLSID JScriptClsid = {0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};
constexpr wchar_t PageScript[] =
    L"var speeding = false;\n"
    L"function cppnotifyspeedfinish() { speeding = true; external.jsnotifydebugoutput('page: cppnotifyspeedfinish()'); }\n";
constexpr DISPID DebugOutputId = 1;

// window.external with its one method: the text goes out as a debugger line.
class External : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1 || std::wcscmp(names[0], L"jsnotifydebugoutput") != 0) return DISP_E_UNKNOWNNAME;
        ids[0] = DebugOutputId;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        if (id != DebugOutputId || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_MEMBERNOTFOUND;
        char text[512] = {};
        WideCharToMultiByte(CP_ACP, 0, params->rgvarg[0].bstrVal, -1, text, sizeof(text) - 1, nullptr, nullptr);
        OutputDebugStringA((std::string("floor ") + text).c_str());
        return S_OK;
    }
};

External external;
BareScriptSite site(&external);
IActiveScript* engine = nullptr;
IDispatch* script = nullptr;
DISPID speedFinished = 0;
USHORT peerPort = 0;

bool StartEngine() {
    if (FAILED(CoCreateInstance(JScriptClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                                reinterpret_cast<void**>(&engine))))
        return false;
    IActiveScriptParse* parse = nullptr;
    bool ok = SUCCEEDED(engine->SetScriptSite(&site)) &&
              SUCCEEDED(engine->QueryInterface(__uuidof(IActiveScriptParse), reinterpret_cast<void**>(&parse))) &&
              SUCCEEDED(parse->InitNew()) && SUCCEEDED(engine->AddNamedItem(L"external", SCRIPTITEM_ISVISIBLE)) &&
              SUCCEEDED(parse->ParseScriptText(PageScript, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr)) &&
              SUCCEEDED(engine->SetScriptState(SCRIPTSTATE_CONNECTED)) &&
              SUCCEEDED(engine->GetScriptDispatch(nullptr, &script));
    if (parse) parse->Release();
    LPOLESTR name = const_cast<LPOLESTR>(L"cppnotifyspeedfinish");
    return ok && SUCCEEDED(script->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &speedFinished));
}

LRESULT CALLBACK ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PM_SPEED_STATUS) {
        if (wParam == 2) {
            DISPPARAMS none{};
            script->Invoke(speedFinished, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
        }
        return 0;
    }
    if (message == PeerReadyMessage) {
        peerPort = static_cast<USHORT>(wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Ends the message loop when the driver closes our standard input.
DWORD WINAPI WatchInput(void* thread) {
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read) {
    }
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<uintptr_t>(thread)), WM_QUIT, 0, 0);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--reference-peer") == 0)
        return RunReferencePeer(reinterpret_cast<HWND>(static_cast<uintptr_t>(_wtoi64(argv[2]))));
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) || !StartEngine()) return 3;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MarloPageChainFloor";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"floor", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                  nullptr);
    if (!window) return 3;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --reference-peer " +
                               std::to_wstring(reinterpret_cast<uintptr_t>(window));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
    UniqueHandle peer(pi.hProcess), peerThread(pi.hThread);
    UniqueHandle watcher(CreateThread(nullptr, 0, WatchInput,
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(GetCurrentThreadId())), 0, nullptr));
    MSG msg;
    bool told = false;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
        if (peerPort && !told) {
            std::printf("port %u\n", peerPort);
            std::fflush(stdout);
            told = true;
        }
    }
    // Ends the peer: its worker stops at the quit datagram, sent by the driver; bounded here.
    TerminateProcess(peer.Get(), 0);
    WaitForSingleObject(peer.Get(), 2000);
    script->Release();
    engine->Close();
    engine->Release();
    DestroyWindow(window);
    CoUninitialize();
    return 0;
}
