// What the dialer supervision needs from the program around it: the main window's display,
// the account's remaining time, the current line and the program folder. The plug-in's controller
// (plugin/core/app/PluginController.h) implements it; tests implement it with recorders. Every call comes on the owner's
// thread (the supervision's workers hand their news there), so an implementation may touch
// its windows directly.
#pragma once

#include <string>

class IDialerHost {
public:
    virtual ~IDialerHost() = default;

    // LoginDlg::ResetHeartbeatTimer: timer 61 back to 60000 ms.
    virtual void ResetHeartbeatTimer() = 0;
    // The account has time left: "hourttl" or, failing that, "ttl" above zero.
    virtual bool AccountHasTime() = 0;
    // The connecting look: "win_stop" and "win_connect" hidden, "wnd_vpn_info" shown.
    virtual void ShowConnectingLook() = 0;
    // "win_stop" hidden (the first step of every stop).
    virtual void HideStopButton() = 0;
    // The text of "text_vpnInfo".
    virtual void SetVpnInfoText(const std::wstring& text) = 0;
    // The display reset: PM_DIALER_STATUS kind 1 value 0 to the main window, waited for
    // (which also reports PM_SPEED_STATUS 0 to the client).
    virtual void ResetDisplay() = 0;
    // `currentLine`, 10001 to 10006.
    virtual int CurrentLine() = 0;
    // `programFolder`, without a trailing separator; the dialer lies there.
    virtual std::wstring ProgramFolder() = 0;
    // A message box with an OK button owned by no window; returns when it is closed (its
    // loop runs this thread's messages meanwhile).
    virtual void ShowMessageBox(const std::wstring& text, const std::wstring& caption) = 0;
};
