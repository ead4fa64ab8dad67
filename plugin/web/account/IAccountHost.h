// What the account window needs from the program around it: the client's window, the main
// window's account panel and remaining-time panel, the acceleration it starts and stops,
// and the program folder. The plug-in's controller (plugin/core/app/PluginController.h)
// implements it and shows the panels through its view; tests implement it with recorders.
//
// Threads: every call comes from the account window's thread (the program's UI thread),
// except SendToClient, which workers call too. None of them may block for long.
#pragma once

#include <windows.h>

#include <string>

class IAccountHost {
public:
    virtual ~IAccountHost() = default;

    // The client's window found at start-up (null when none).
    virtual HWND ClientWindow() = 0;
    // The plug-in's main window: the account window is centred over it.
    virtual HWND MainWindow() = 0;
    // Sends `message` to the client window and waits a bounded time (SendMessageTimeout
    // with abort-if-hung); the result is not examined. Any thread.
    virtual void SendToClient(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // `speedState` of the main window: 0 while not accelerating.
    virtual int SpeedState() = 0;
    // The dialer started last exists and has not ended.
    virtual bool IsDialerRunning() = 0;
    // StartDialer. Starts are serialised there; it must not wait for the dialer.
    virtual void StartAcceleration() = 0;
    // StopDialer on a worker of the dialer supervision; returns at once.
    virtual void StopAccelerationDetached() = 0;

    // Main window: wnd_time_shengyu visible or hidden.
    virtual void SetRemainingTimeVisible(bool visible) = 0;
    // Main window: win_userface shown, its img_userface from `pictureAddress` ("file:..."
    // or "" to clear) and its text_nickname `nickname`.
    virtual void ShowUserPanel(const std::wstring& nickname, const std::wstring& pictureAddress) = 0;
    // Main window: win_userface hidden.
    virtual void HideUserPanel() = 0;

    // The folder of the plug-in's executable, without a trailing separator.
    virtual std::wstring ProgramFolder() = 0;
};
