// The plug-in's windows for people to look at: the main panel (as it looks accelerated, and
// with the line list open), MsgBox, MsgBoxXiufu, ProcessBox, TishiKuangBox and the account
// window, built from the program's own resources.
//   QuellanGallery.exe              shows them one after another, 3 s each
//   QuellanGallery.exe --screenshot FOLDER   saves FOLDER\<window>.png for each and exits 0
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

#include "plugin/ui/MsgBox.h"
#include "plugin/ui/MsgBoxXiufu.h"
#include "plugin/ui/PluginBox.h"
#include "plugin/ui/PluginControls.h"
#include "plugin/ui/PluginResources.h"
#include "plugin/ui/ProcessBox.h"
#include "plugin/ui/TishiKuangBox.h"
#include "uikit/gallery/Screenshot.h"

namespace {

// Keeps the windows alive for the given time: dispatches what is queued, then sleeps until input
// arrives or 10 ms pass, so paints and timers go on while the caller waits.
void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 0x20, so 32 ms.
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Presents the windows one after another and gathers whether the pictures were saved. An empty
// folder means showing without saving.
class Gallery {
public:
    Gallery(std::shared_ptr<QnUi::Resources> resources, std::wstring folder)
        : resources_(std::move(resources)), folder_(std::move(folder)) {}

    // Shows the window, lets it paint, saves it when asked, hides it again.
    bool Present(QnUi::Window& window, const wchar_t* name) {
        HWND hwnd = window.GetHWND();
        // Shown without activation, so the gallery does not take the focus; a box that its own
        // opening call has already shown is left as it is.
        if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        // The picture is taken from a screen rectangle, so the window must lie above whatever else
        // covers that area.
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Pump(folder_.empty() ? 3000 : 800);
        bool saved = true;
        RECT area{};
        GetWindowRect(hwnd, &area);
        if (!folder_.empty()) saved = SaveScreenshot(area, folder_ + L"\\" + name + L".png");
        ShowWindow(hwnd, SW_HIDE);
        return saved;
    }

    // Fills the windows with fixed sample texts and returns 0, or 2 when a picture could not be
    // saved. A main, process, reminder or account window that cannot be created is skipped and
    // does not change the result.
    int Run() {
        bool ok = true;
        PluginBox main(L"QuellanGalleryMain", MainLayout);
        if (main.CreateBox(resources_, nullptr, 0)) {
            main.CenterWindow();
            main.SetControlText(L"text_connectInfo", L"已连接");
            main.SetControlText(L"text_speedInfo", L"已加速");
            for (const wchar_t* name : {L"text_connectInfo", L"text_speedInfo"})
                main.FindControl(name)->SetAttribute(L"colorText", L"#FF00CC00");
            for (const wchar_t* name : {L"img_payinfo1", L"img_payinfo2"})
                main.FindControl(name)->SetAttribute(L"skin", L"skin_tip_green");
            main.FindControl(L"text_ping")->SetAttribute(L"visible", L"1");
            main.SetControlText(L"text_ping", L"45ms");
            main.FindControl(L"win_connect")->SetAttribute(L"visible", L"0");
            main.FindControl(L"win_stop")->SetAttribute(L"visible", L"1");
            main.SetControlText(L"text_time", L"剩余时间：12小时30分");
            // The &= evaluates its right side even when ok is already false, so one failed save
            // does not keep the later windows from being shown.
            ok &= Present(main, L"main_accelerated");
            // The same window goes on to the second picture, now with the connecting text and the
            // line list in place of the stop button.
            main.FindControl(L"win_stop")->SetAttribute(L"visible", L"0");
            main.FindControl(L"wnd_vpn_info")->SetAttribute(L"visible", L"1");
            main.SetControlText(L"text_vpnInfo", L"正在连接服务器...");
            main.FindControl(L"wnd_changeNet")->SetAttribute(L"visible", L"1");
            ok &= Present(main, L"main_lines");
        }
        MsgBox msgBox;
        msgBox.SetLineName(L"南美线路");
        msgBox.ShowBox(resources_, nullptr);
        ok &= Present(msgBox, L"MsgBox");
        MsgBoxXiufu repair;
        repair.ShowBox(resources_, nullptr);
        ok &= Present(repair, L"MsgBoxXiufu");
        ProcessBox process;
        if (process.Open(resources_)) {
            SendMessageW(process.GetHWND(), 3914, 0, 0);
            process.SetControlText(L"processtext", L"TslGame.exe 正在加速中....");
            ok &= Present(process, L"ProcessBox");
        }
        TishiKuangBox reminder;
        if (reminder.Open(resources_, nullptr)) {
            Pump(400);  // its opening animation
            ok &= Present(reminder, L"TishiKuangBox");
        }
        PluginBox account(L"QuellanGalleryAccount", LoginDlgLayout);
        if (account.CreateBox(resources_, nullptr, 0)) {
            account.CenterWindow();
            account.SetControlText(L"text_nickname", L"测试用户");
            account.SetControlText(L"text_userduetime", L"到期时间：2027-01-01");
            account.SetControlText(L"text_vip", L"VIP会员");
            ok &= Present(account, L"LoginDlg");
        }
        return ok ? 0 : 2;
    }

private:
    std::shared_ptr<QnUi::Resources> resources_;
    std::wstring folder_;
};

}  // namespace

// Returns 1 when the resources do not load, otherwise the result of Run.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring folder;
    // The bound guarantees a value after the switch: a trailing "--screenshot" is ignored. When
    // the switch is given twice, the last folder wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == L"--screenshot") folder = argv[i + 1];
    LocalFree(argv);
    OleInitialize(nullptr);
    // Registered before the resources are loaded and a layout is built, as in the program's own
    // start-up.
    RegisterPluginControls();
    RegisterPluginNamedIds();
    int code = 1;
    // The gallery is a temporary and the resources pointer ends with this if statement, so this
    // function has let go of both before OleUninitialize.
    if (auto resources = LoadPluginResources(instance)) code = Gallery(resources, folder).Run();
    OleUninitialize();
    return code;
}
