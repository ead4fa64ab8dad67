// The login window's icon in the notification area.
#pragma once

#include <windows.h>
#include <shellapi.h>

class TrayIcon {
public:
    TrayIcon() = default;
    ~TrayIcon() { Remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Icon `iconId` of `module`, owned by `owner`, reporting to `callbackMessage`; the tip is
    // cut to 127 characters. False (no icon added) when the icon or the window is missing.
    bool Create(HMODULE module, UINT iconId, HWND owner, UINT callbackMessage, const wchar_t* tip);
    // Takes the icon out of the notification area, if it is there.
    void Remove();
    bool IsShown() const { return added_; }

private:
    NOTIFYICONDATAW data_{};
    bool added_ = false;
};
