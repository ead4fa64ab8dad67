// Stand-in for the plug-in "QuellanSpeed.dat", for the client's tests: a hidden window titled
// "Quellan加速器" that records every message it receives and can send the plug-in's messages
// to the client. Its journal "plugin_standin.log" (UTF-8) lies beside the program:
//   start <command line>            at start
//   second                          a second start found the single-instance mutex (exit 1)
//   recv <message> <wParam> <tick>  each message from the client (2024..2125 and 74)
//   sent <message> <wParam> <result> a message it sent to the client
//   exit <code>                     at the end
// It behaves as the plug-in where the client relies on it: 2024 is answered with the current
// line, 2027 sets the line, 2124 ends the program. A test makes it send by a copy-data
// record with tag StandInCommandTag and the text "send <message> <wParam>" or "text <text>".
// Copied under another name (for example "SpeedUpQn.exe") it only waits until it is ended.
#include <windows.h>

#include <cwchar>
#include <string>

#include "common/Contract.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"

namespace {

constexpr ULONG_PTR StandInCommandTag = 0x4D524C4E;  // 'MRLN'
const wchar_t WindowClass[] = L"QuellanStandIn";

std::wstring folder;
std::wstring clientTitle;
HANDLE journal = INVALID_HANDLE_VALUE;
WPARAM currentLine = 10001;

void Write(const std::wstring& line) {
    std::string bytes = WideToUtf8(line) + "\r\n";
    DWORD written = 0;
    if (journal != INVALID_HANDLE_VALUE) WriteFile(journal, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The client's window, by the title from the command line (looked up at each send).
HWND ClientWindow() { return clientTitle.empty() ? nullptr : FindWindowW(nullptr, clientTitle.c_str()); }

void SendToClient(UINT message, WPARAM value) {
    DWORD_PTR result = 0;
    HWND client = ClientWindow();
    LRESULT ok = client ? SendMessageTimeoutW(client, message, value, 0, SMTO_ABORTIFHUNG, 5000, &result) : 0;
    Write(L"sent " + std::to_wstring(message) + L" " + std::to_wstring(value) + L" " + (ok ? L"ok" : L"none"));
}

void SendTextToClient(HWND self, const std::wstring& text) {
    COPYDATASTRUCT data{0, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), const_cast<wchar_t*>(text.c_str())};
    DWORD_PTR result = 0;
    HWND client = ClientWindow();
    LRESULT ok = client ? SendMessageTimeoutW(client, WM_COPYDATA, reinterpret_cast<WPARAM>(self),
                                              reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result)
                        : 0;
    Write(L"sent 74 " + text + L" " + (ok ? L"ok" : L"none"));
}

void RunCommand(HWND self, const std::wstring& command) {
    unsigned message = 0;
    unsigned long value = 0;
    if (swscanf(command.c_str(), L"send %u %lu", &message, &value) == 2) SendToClient(message, value);
    else if (command.rfind(L"text ", 0) == 0) SendTextToClient(self, command.substr(5));
    else Write(L"unknown command " + command);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data && data->dwData == StandInCommandTag && data->lpData) {
            std::wstring command(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
            while (!command.empty() && command.back() == L'\0') command.pop_back();
            RunCommand(hwnd, command);
            return 1;
        }
        Write(L"recv 74 0 " + std::to_wstring(GetTickCount64()));
        return 0;
    }
    if (message >= PM_CURRENT_LINE && message <= PM_VIP_STOP)
        Write(L"recv " + std::to_wstring(message) + L" " + std::to_wstring(wParam) + L" " + std::to_wstring(GetTickCount64()));
    switch (message) {
    case PM_CURRENT_LINE:
        SendToClient(PM_CURRENT_LINE, currentLine);
        return 0;
    case PM_CHANGE_LINE:
        currentLine = wParam;
        return 0;
    case PM_EXIT:
        DestroyWindow(hwnd);
        return 0;
    case PM_SPEED_STATUS:  // recorded only: the client's tests send the answer themselves
    case PM_SPEED_INVALIDATE:
    case PM_CONNECT:
    case PM_VIP_STOP:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        // Other numbers in the client-to-plug-in range are recorded and otherwise ignored.
        if (message >= PM_CURRENT_LINE && message <= PM_VIP_STOP) return 0;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// "wndname:" and "uid:" tokens, as the plug-in reads them.
void ReadCommandLine(const std::wstring& line) {
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(L' ', at);
        if (end == std::wstring::npos) end = line.size();
        std::wstring token = line.substr(at, end - at);
        if (token.rfind(L"wndname:", 0) == 0) clientTitle = token.substr(8);
        at = end + 1;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 2;
    std::wstring self(path, n);
    folder = self.substr(0, self.rfind(L'\\') + 1);
    std::wstring name = self.substr(folder.size());
    if (_wcsicmp(name.c_str(), PluginExeNameW) != 0) {
        Sleep(INFINITE);  // a stand-in dialer: ended by name
        return 0;
    }
    journal = CreateFileW((folder + L"plugin_standin.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    UniqueFile journalOwner(journal);
    Write(std::wstring(L"start ") + GetCommandLineW());
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, PluginInstanceMutexName));
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        Write(L"second");
        return 1;
    }
    ReadCommandLine(GetCommandLineW());

    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = WindowClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, WindowClass, PluginMainWindowTitleW, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    if (!window) return 4;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    Write(L"exit 0");
    return 0;
}
