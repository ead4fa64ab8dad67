// What the page bridge needs of the client: the agent, the login window's handle, the flags,
// the market program and the workers. The client's controller implements it.
#pragma once

#include <windows.h>

#include <string>

class ISpeedAgent;

class IBridgeWindow {
public:
    virtual ~IBridgeWindow() = default;
    virtual HWND GetWindowHandle() = 0;
    virtual ISpeedAgent* GetAgent() = 0;  // null before the window's initialisation made it
    virtual void SetLineChangePending(bool pending) = 0;
    virtual void ChangeLine(int line) = 0;  // the window's change-line operation
    // Modal message box owned by the window, title "提示", `text` as message, OK only.
    virtual void ShowPageMessageBox(const std::wstring& text) = 0;
    // `StartShop` with this address (narrow, code page 936).
    virtual void StartShop(const std::string& address) = 0;
    // Signals the exit event when the exit flow is under way; false when there is none.
    virtual bool SignalExitEvent() = 0;
    // Clears the game-ended flag; returns whether it was set.
    virtual bool TakeGameEnded() = 0;
    // Start the workers and close their handles.
    virtual void StartSpeedupProc() = 0;
    virtual void StartRefreshPageProc() = 0;
    // The page-load handling of the window (addresses narrow, code page 936).
    virtual void OnPageDocumentComplete(const std::string& url) = 0;
    virtual void OnPageNavigateError(const std::string& url) = 0;
};
