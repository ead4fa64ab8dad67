// What the client's controller asks of its window. The controller keeps one state value and
// hands the whole of it over whenever it changes; the window makes itself look like it. The
// acts below are the things only a window can do once, at the moment they are asked for.
#pragma once

#include <windows.h>

#include <string>

struct LoginViewState {
    bool windowShown = false;    // on screen (hidden while the page has not loaded, after close and exit)
    bool minimised = false;      // iconic while shown (the minimise button)
    bool browserShown = true;    // the page's control (hidden by the close and minimise buttons)
    bool advertLayout = false;   // the wide layout with the advert, centred on the work area
    bool trayIconShown = true;   // the notification icon and its menu (gone once the exit runs)

    bool operator==(const LoginViewState& other) const {
        return windowShown == other.windowShown && minimised == other.minimised &&
               browserShown == other.browserShown && advertLayout == other.advertLayout &&
               trayIconShown == other.trayIconShown;
    }
    bool operator!=(const LoginViewState& other) const { return !(*this == other); }
};

class ILoginView {
public:
    virtual ~ILoginView() = default;
    virtual void Render(const LoginViewState& state) = 0;
    // The page's box: modal, owned by the window, title "提示", OK only.
    virtual void ShowPageMessageBox(const std::wstring& text) = 0;
    // Focus on the page's control, the window in the foreground and on top.
    virtual void BringToFront() = 0;
    // A new tray menu at the cursor (an open one goes first).
    virtual void ShowTrayMenu() = 0;
    // Ends the message loop.
    virtual void Quit() = 0;
    // The window the agent, the plug-in and the page's answers address; null without one.
    virtual HWND Handle() const = 0;
};
