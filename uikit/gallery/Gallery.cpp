// The kit's gallery: one window with every control of the sample layout.
//   QnUiGallery.exe [--screenshot FILE]
// With --screenshot the window is shown, given time to paint, saved as PNG and closed;
// the exit code is 0 when the file was written.
#include <QnUi/PageScript.h>
#include <QnUi/QnUi.h>

#include "Screenshot.h"

#include <objidl.h>
#include <shellapi.h>

#include <gdiplus.h>

#include <string>

#include "common/DebugLog.h"

namespace {

constexpr UINT_PTR ScreenshotTimer = 1;

// The window is its own event receiver: WinMain registers it as notifier, and Notify writes events
// into the layout's status control.
class GalleryWindow : public QnUi::Window, public QnUi::INotifyReceiver {
public:
    std::wstring screenshotPath;
    int exitCode = 0;

    const wchar_t* GetWindowClassName() const override { return L"QnUiGallery"; }

    void Notify(const QnUi::Event& e) override {
        if (e.kind == QnUi::EventKind::WindowInit) {
            // The cast is unchecked, so a control named "ie" in the layout has to be a
            // BrowserControl.
            if (auto* ie = static_cast<QnUi::BrowserControl*>(FindControl(L"ie"))) ie->Navigate(L"about:blank");
            ShowPageScript();
            return;
        }
        // Left out so that moving the pointer does not overwrite the last useful line.
        if (e.kind == QnUi::EventKind::MouseHover || e.kind == QnUi::EventKind::MouseLeave) return;
        std::wstring line = std::wstring(QnUi::EventName(e.kind)) + L": " + e.sender->GetName();
        if (e.kind == QnUi::EventKind::ItemSelect) line += L" #" + std::to_wstring(e.wParam);
        if (e.kind == QnUi::EventKind::StateChanged) line += L" " + std::to_wstring(e.wParam) + L"->" + std::to_wstring(e.lParam);
        if (auto* status = FindControl(L"status")) status->SetText(line);
        DebugLog(L"[Gallery] %s\n", line.c_str());
        if (e.kind == QnUi::EventKind::Click && e.sender->GetName() == L"closebtn") Close(IDOK);
    }

private:
    // The page-script runner: a page function called by the host with arguments.
    void ShowPageScript() {
        QnUi::PageScriptRunner runner;
        QnUi::ScriptValue result;
        std::wstring text = L"PageScriptRunner: ";
        // The steps run in order and stop at the first failure, whose reason is then shown. On
        // success the label ends in "JScript 6 x 7 = 42".
        if (runner.Start(nullptr) && runner.Load(L"window.cppnotifydemo = function (a, b) { return a + ' x ' + b + ' = ' + a * b; };") &&
            SUCCEEDED(runner.Call(L"window.cppnotifydemo", {QnUi::ScriptValue::Int(6), QnUi::ScriptValue::Int(7)}, &result)))
            text += L"JScript " + result.text;
        else
            text += runner.LastError();
        if (auto* label = FindControl(L"pagescript")) label->SetText(text);
    }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The system repeats a timer until it is killed, so it is stopped first to take a single
        // picture.
        if (message == WM_TIMER && wParam == ScreenshotTimer) {
            ::KillTimer(hwnd_, ScreenshotTimer);
            // Finishes pending painting now, because the picture is copied from the screen.
            RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            // Must be set before DestroyWindow, which sends WM_DESTROY before it returns, and that
            // handler passes exitCode to PostQuitMessage. A picture that could not be saved gives
            // 2.
            exitCode = SaveWindowScreenshot(hwnd_, screenshotPath) ? 0 : 2;
            DestroyWindow(hwnd_);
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
    // Stops one short of the end so that argv[i + 1] exists: a final --screenshot without a file
    // name is ignored. If the option is repeated, the last one wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == L"--screenshot") screenshot = argv[i + 1];
    LocalFree(argv);

    OleInitialize(nullptr);
    // Stays 1 when the window or its layout cannot be made. The block below destroys the window
    // and releases its hold on the resources before OleUninitialize runs.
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
            // One second for the window to appear and paint; without a file name no timer is set
            // and the window stays until closed.
            if (!screenshot.empty()) ::SetTimer(window.GetHWND(), ScreenshotTimer, 1000, nullptr);
            code = QnUi::Window::MessageLoop();
        }
    }
    OleUninitialize();
    return code;
}
