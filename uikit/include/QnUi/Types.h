// Small value types shared by the kit's interfaces.
#pragma once

#include <QnUi/Export.h>

#include <windows.h>

namespace QnUi {

class Control;
class Window;

// The kit's one colour convention, in code and in layouts: alpha first. A value is
// 0xAARRGGBB; a layout writes "#AARRGGBB" (opaque gold is "#FFFFD700"), "#RRGGBB" (opaque)
// or "rgb(r,g,b[,a])". A colour written red-first with alpha last must be restated
// alpha-first: the kit never guesses the order.
using Argb = unsigned int;

struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The state word of a control. Radio and check buttons carry StateChecked (bit value 4).
enum StateBits : UINT {
    StateNormal = 0,
    StateHover = 1,
    StatePushed = 2,
    StateChecked = 4,
    StateDisabled = 8,
};

enum class EventKind {
    Click,         // left button pressed and released over the same enabled control
    WindowInit,    // once, after the window's first layout
    ItemSelect,    // a menu item was chosen; wParam = its index in the menu
    StateChanged,  // wParam = old state word, lParam = new state word
    MouseHover,    // the pointer entered the control
    MouseLeave,    // the pointer left it
    Timer,         // a control timer fired; wParam = the timer id
    WindowMouseLeave,  // the pointer left the window's rectangle; sender: the root control
};

QNUI_API const wchar_t* EventName(EventKind kind);  // "click", "windowinit", "itemselect", ...

struct Event {
    EventKind kind;
    Control* sender;  // the control; the root control for WindowInit
    WPARAM wParam;
    LPARAM lParam;
    POINT point;  // pointer position in client coordinates when the event was raised
};

class INotifyReceiver {
public:
    virtual void Notify(const Event& event) = 0;

protected:
    ~INotifyReceiver() = default;
};

// A control (or any object of the program) that needs the window's own messages, for
// example a tray icon's callback. Hooks see every message the kit's handling gets, before
// it; return true with `result` to end its handling. Remove the hook before it dies.
class IWindowMessageHook {
public:
    virtual bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

protected:
    ~IWindowMessageHook() = default;
};

// Called by the message loop before a message is translated and dispatched to the window
// (or to a child of it). Return true to swallow the message.
class IMessagePreFilter {
public:
    virtual bool PreTranslateMessage(const MSG& msg) = 0;

protected:
    ~IMessagePreFilter() = default;
};

}  // namespace QnUi
