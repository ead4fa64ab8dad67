// The kit's gallery: one window with every control of the sample layout.
//   QnUiGallery.exe [--screenshot FILE]
// With --screenshot the window is shown, given time to paint, saved as PNG and closed;
// the exit code is 0 when the file was written.
#include <QnUi/QnUi.h>

#include "Screenshot.h"

#include <objidl.h>
#include <shellapi.h>

#include <gdiplus.h>

#include <algorithm>
#include <string>

#include "common/DebugLog.h"

namespace {

constexpr UINT_PTR ScreenshotTimer = 1;

class GalleryWindow : public QnUi::Window, public QnUi::INotifyReceiver {
public:
    std::wstring screenshotPath;
    int exitCode = 0;

    const wchar_t* GetWindowClassName() const override { return L"QnUiGallery"; }

    void Notify(const QnUi::Event& e) override {
        if (e.kind == QnUi::EventKind::WindowInit) {
            if (auto* ie = static_cast<QnUi::BrowserControl*>(FindControl(L"ie"))) ie->Navigate(L"about:blank");
            if (auto* tray = static_cast<QnUi::ShellNotifyIcon*>(FindControl(L"tray")))
                FindControl(L"trayState")->SetText(tray->IsAdded() ? L"shellnotifyicon: in the tray (right button: menu)"
                                                                   : L"shellnotifyicon: no tray here");
            FindControl(L"named")->SetText(L"named id of \"named\": " + std::to_wstring(FindControl(L"named")->GetId()) +
                                           L", found by id: " + FindControlById(10002)->GetText());
            return;
        }
        if (e.kind == QnUi::EventKind::MouseHover || e.kind == QnUi::EventKind::MouseLeave) return;
        std::wstring line = std::wstring(QnUi::EventName(e.kind)) + L": " + e.sender->GetName();
        if (e.kind == QnUi::EventKind::ItemSelect) line += L" #" + std::to_wstring(e.wParam);
        if (e.kind == QnUi::EventKind::StateChanged) line += L" " + std::to_wstring(e.wParam) + L"->" + std::to_wstring(e.lParam);
        if (auto* status = FindControl(L"status")) status->SetText(line);
        DebugLog(L"[Gallery] %s\n", line.c_str());
        if (e.kind == QnUi::EventKind::Click && e.sender->GetName() == L"closebtn") Close(IDOK);
    }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == ScreenshotTimer) {
            ::KillTimer(hwnd_, ScreenshotTimer);
            RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            RECT area{};
            GetWindowRect(hwnd_, &area);
            if (HWND shadow = GetShadowWindow(); shadow && IsWindowVisible(shadow)) {
                RECT s{};
                GetWindowRect(shadow, &s);
                UnionRect(&area, &area, &s);
            }
            exitCode = SaveScreenshot(area, screenshotPath) ? 0 : 2;
            DestroyWindow(hwnd_);
            return 0;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == 0) {  // the tray menu's choice
            if (auto* status = FindControl(L"status")) status->SetText(L"tray menu: " + std::to_wstring(LOWORD(wParam)));
            if (LOWORD(wParam) == 6) Close(IDOK);
            return 0;
        }
        if (message == WM_DESTROY) PostQuitMessage(exitCode);
        return Window::HandleMessage(message, wParam, lParam);
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring screenshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == L"--screenshot") screenshot = argv[i + 1];
    LocalFree(argv);

    OleInitialize(nullptr);
    static const QnUi::NamedId ids[] = {{L"_name_start", 65535}, {L"named", 65600}, {L"scroll", 65601}};
    QnUi::RegisterNamedIds(ids, sizeof(ids) / sizeof(ids[0]));
    int code = 1;
    {
        std::wstring error;
        auto resources = QnUi::Resources::FromZipResource(instance, L"ZIPRES", MAKEINTRESOURCEW(200), &error);
        GalleryWindow window;
        window.screenshotPath = screenshot;
        if (!resources || !window.Create(nullptr, L"QnUi gallery", WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0)) {
            DebugLog(L"[Gallery] start failed: %s\n", error.c_str());
        } else if (!window.BuildLayout(resources, L"Gallery.xml", &error)) {
            MessageBoxW(nullptr, error.c_str(), L"QnUi gallery", MB_ICONERROR);
        } else {
            window.AddNotifier(&window);
            window.CenterWindow();
            window.ShowWindow();
            if (!screenshot.empty()) {
                // Topmost in the bottom-right corner of the screen, away from the windows that
                // tests sharing the display open near its top-left, so the picture shows the
                // gallery alone.
                RECT work{}, me{};
                SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
                GetWindowRect(window.GetHWND(), &me);
                int x = std::max<int>(work.left + 16, work.right - (me.right - me.left) - 16);
                int y = std::max<int>(work.top + 16, work.bottom - (me.bottom - me.top) - 16);
                SetWindowPos(window.GetHWND(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
                ::SetTimer(window.GetHWND(), ScreenshotTimer, 1000, nullptr);
            }
            code = QnUi::Window::MessageLoop();
        }
    }
    OleUninitialize();
    return code;
}
