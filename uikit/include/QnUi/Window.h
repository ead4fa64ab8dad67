// The window base: class registration, the window procedure bound to the object, the
// layout host (painting, pointer, timers, events), modal loop, animations and the
// application message loop.
//
// The kit works in pixels and is DPI-unaware by design: layouts give pixel sizes, and the
// programs' manifests declare themselves not DPI-aware, so the system scales their
// windows on screens set to more than 96 DPI.
#pragma once

#include <QnUi/Export.h>
#include <QnUi/Resources.h>
#include <QnUi/Types.h>

#include <functional>
#include <memory>
#include <string>

namespace QnUi {

enum class Animation {
    GrowFromCentre,  // show
    ShrinkToCentre,  // hide
    FadeOut,         // hide
};

class QNUI_API Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND GetHWND() const { return hwnd_; }
    static Window* FromHandle(HWND hwnd);  // the kit window bound to hwnd, or null

    virtual const wchar_t* GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const { return CS_DBLCLKS; }

    HWND Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int width = CW_USEDEFAULT, int height = CW_USEDEFAULT);
    void ShowWindow(bool show = true, bool activate = true);
    // Centres on `reference` (default: the owner), else on the work area of the monitor.
    void CenterWindow(HWND reference = nullptr);
    // Disables the owner, shows the window and pumps messages until it is destroyed (or
    // WM_QUIT arrives, which is posted again). Returns the result given to Close (IDCANCEL
    // when destroyed otherwise). Nothing refers to the result once it has returned.
    UINT ShowModal();
    // Posts WM_CLOSE carrying the result; the default handling destroys the window.
    void Close(UINT result = IDOK);

    // Runs the application loop, with the message filters, until WM_QUIT; returns its
    // code. With a main window, its destruction ends the loop with 1, and a main window
    // still alive when the loop ends is destroyed.
    static int MessageLoop(Window* mainWindow = nullptr);
    static void QuitMessageLoop(int code);

    // Builds the control tree and applies the window attributes of the layout. On failure
    // `error` says what was wrong and where, and the previous tree stays as it was. A
    // successful build deletes the previous tree: every control pointer taken from it
    // before (FindControl, GetRoot, event senders, a program's cache of controls) is then
    // dangling and must be looked up again in the new tree.
    bool BuildLayout(std::shared_ptr<Resources> resources, const std::wstring& name, std::wstring* error = nullptr);
    Control* GetRoot() const;
    Control* FindControl(const std::wstring& name) const;  // logs "not found" when absent
    Control* FindControl(POINT clientPoint) const;
    Control* FindControlById(int id) const;  // null when no control has it (or id is 0)
    std::shared_ptr<Resources> GetResources() const;

    RECT GetCaptionRect() const;  // left, right: insets from the edges; top, bottom: from the top
    SIZE GetRoundCorner() const;
    SIZE GetInitSize() const;
    SIZE GetMinSize() const;
    bool IsTranslucent() const;
    // The drop shadow's own window ("shadow" in the layout), null without one.
    HWND GetShadowWindow() const;
    HFONT GetFont(const std::wstring& name) const;  // "" or unknown: the default font
    bool GetFontSpec(const std::wstring& name, FontSpec& spec) const;
    bool FindSkin(const std::wstring& name, Skin& skin) const;
    bool FindColor(const std::wstring& name, Argb& color) const;
    bool FindString(const std::wstring& name, std::wstring& value) const;
    bool FindClass(const std::wstring& name, AttributeSet& attributes) const;

    void AddNotifier(INotifyReceiver* receiver);
    void RemoveNotifier(INotifyReceiver* receiver);
    void AddMessageHook(IWindowMessageHook* hook);
    void RemoveMessageHook(IWindowMessageHook* hook);
    void AddMessageFilter(IMessagePreFilter* filter);
    void RemoveMessageFilter(IMessagePreFilter* filter);
    void SendNotify(Control* sender, EventKind kind, WPARAM wParam = 0, LPARAM lParam = 0);

    // Per-control timers; they raise OnTimer and a Timer event with the id.
    bool SetTimer(Control* control, UINT id, UINT elapse);
    void KillTimer(Control* control, UINT id);

    // Translucent windows animate; others jump to the end state. Hiding animations end
    // with the window hidden and its position, size and opacity restored. Calls made from
    // a WM_SHOWWINDOW handler while the kit itself is showing or hiding the window are
    // ignored. A hidden translucent window does not render; it renders when shown.
    void AnimateShow(Animation kind, UINT milliseconds);
    void AnimateHide(Animation kind, UINT milliseconds);
    bool IsAnimating() const;

    void Invalidate(const RECT* rect = nullptr);
    void NeedLayout();
    bool CaptureClient(void* bgraPixels, int width, int height) const;  // the last rendered frame

    // Calls from other threads. Workers change controls only through these. The work
    // waits in a queue the window owns (the window message that wakes the window's thread
    // carries nothing), runs on that thread in the order given, and is dropped, never run,
    // once the window is destroyed; so is work given before the window exists.
    //
    // RunOnWindowThread runs `work` and returns when it is done: at once when called on
    // the window's thread; true when it ran, false when it was dropped. The window's
    // thread must not be waiting for the caller meanwhile (messages sent to the caller's
    // own windows are still handled while it waits).
    bool RunOnWindowThread(const std::function<void()>& work);
    // Both reach the window object itself, which must outlive the threads that call them.
    //
    // PostToWindowThread queues `work` and returns at once (also on the window's thread,
    // where it runs from the message loop later); false when the window is gone. Use it
    // from a worker the window's thread may be waiting for.
    bool PostToWindowThread(std::function<void()> work);
    // The same hand-over as a value that may outlive this window (a worker keeps it, see
    // common/Worker.h): once the window is gone it refuses work (false) and drops it.
    std::function<bool(std::function<void()>)> Poster() const;

    // Runs the message filters of this window; true when one swallowed the message.
    bool PreTranslateMessage(const MSG& msg);

protected:
    // Default: HandleLayoutMessage, then DefWindowProc.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The kit's own handling (painting, pointer, timers, sizing, caption hit test).
    bool HandleLayoutMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hwnd);

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool RegisterWindowClass();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct WindowImplAccess;
    friend class Control;
    friend class WindowListener;
    void ForgetListener(WindowListener* listener);
    // A control going away: the window forgets it (hover, press, tooltip, timers).
    void ControlRemoved(Control* control);
};

}  // namespace QnUi
