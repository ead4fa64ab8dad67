// What the acceleration agent needs of the client: the login window's handle and the path of
// messages to the plug-in window. The client's controller implements it.
#pragma once

#include <windows.h>

class IIPCInterface {
public:
    virtual ~IIPCInterface() = default;
    // In slot order.
    virtual void ChangeLine(int line) = 0;           // to the agent's ChangeLine
    virtual void RequestConnect() = 0;               // SendToPlugin(2028, 0)
    virtual void OnCurrentLine(int value) = 0;       // NotifyChangeLine(value - 10001)
    virtual void OnSpeedStatus(int status) = 0;
    // Posts `message` (wParam `value`, lParam 0) to the plug-in window, looking the window
    // up by its title when none is kept; nothing is sent when there is none.
    virtual void SendToPlugin(UINT message, WPARAM value) = 0;
    virtual HWND GetWindowHandle() = 0;
    virtual void SetPluginWindow(HWND plugin) = 0;   // null forgets it
};
