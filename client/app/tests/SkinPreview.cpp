// Shows the login window's layout, the tray menu and the message box from the skin archive
// and saves what the screen shows of each as PNG into the folder given.
#include <windows.h>

#include <string>

#include "Screenshot.h"
#include "client/app/CMessageBoxWnd.h"
#include "client/app/CTrayMenuWnd.h"
#include "client/app/UIWindowBase.h"

namespace {

// Shows three windows one after another, pumps messages so that each can paint, and saves a
// screenshot of each to the folder named on the command line. The layout class only supplies a
// window class name and a skin file, so the login window appears with no logic behind it. It stays
// alive for the whole run because it owns the menu and the message box.
class LoginLayout : public UIWindowBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"ClientSkinPreviewLogin"; }
    std::wstring SkinFile() const override { return L"LoginWnd.xml"; }
};

// The unsigned subtraction stays right when the tick count wraps round to zero.
void Pump(DWORD ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

bool Save(HWND hwnd, const std::wstring& path) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(500);
    return SaveWindowScreenshot(hwnd, path);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    std::wstring folder = commandLine && *commandLine ? commandLine : L".";
    if (folder.back() != L'\\') folder += L'\\';
    OleInitialize(nullptr);
    int failures = 0;
    {
        // The inner scope destroys the windows before OleUninitialize runs.
        LoginLayout login;
        login.Create(nullptr, L"Marlo加速", 0x96C80000, 0);
        login.CenterWindow();
        login.ShowWindow();
        Pump(300);
        // A failed save adds 1, so the exit code is the number of pictures missing, 0 to 3.
        failures += !Save(login.GetHWND(), folder + L"LoginWnd.png");

        CTrayMenuWnd menu(login.GetHWND());
        menu.Create(login.GetHWND(), TrayMenuTitle, 0x96C80000, 0x88);
        menu.PlaceAtCursor(POINT{700, 700});
        Pump(300);
        failures += !Save(menu.GetHWND(), folder + L"TrayMenuWnd.png");
        DestroyWindow(menu.GetHWND());

        CMessageBoxWnd box(L"请先登录后再加速", L"提示", login.GetHWND(), true);
        box.Create(login.GetHWND(), L"提示", 0x96C80000, 0);
        box.ShowWindow();
        Pump(300);
        failures += !Save(box.GetHWND(), folder + L"MessageBoxWnd.png");
    }
    OleUninitialize();
    return failures;
}
