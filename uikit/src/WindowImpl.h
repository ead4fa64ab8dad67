#pragma once

#include <QnUi/Control.h>
#include <QnUi/Window.h>

#include "Canvas.h"
#include "ShadowWindow.h"
#include "ValueTables.h"
#include "WorkQueue.h"

#include <map>
#include <memory>
#include <vector>

namespace QnUi {

struct WindowAttributes {
    SIZE size = {};
    SIZE minSize = {};
    RECT caption = {};
    SIZE roundCorner = {};
    std::wstring title;
    bool hasTitle = false;
    bool translucent = false;
    int toolWindow = -1;  // -1: as created
    int appWindow = -1;
    std::wstring icon;
    std::wstring smallIcon;
    Insets margin;           // the resizing frame of a resizable window
    bool resizable = false;
    Argb borderColor = 0;    // a 1-pixel frame around the client area
    bool shadow = false;
    int shadowSize = 8;
};

struct Window::Impl {
    std::shared_ptr<Resources> resources;
    ValueTables tables;
    ValueTables* activeTables = &tables;  // the tables of a layout being built
    std::unique_ptr<Control> root;
    WindowAttributes attrs;
    bool attrsApplied = false;

    std::map<std::wstring, HFONT> fonts;
    std::vector<INotifyReceiver*> notifiers;
    std::vector<IMessagePreFilter*> filters;
    std::vector<IWindowMessageHook*> hooks;

    TextScratch textScratch;
    RECT dirty = {};  // what a translucent window must render next
    HDC memDc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    void* bits = nullptr;
    int bufW = 0, bufH = 0;

    Control* hover = nullptr;
    Control* pushed = nullptr;
    bool tracking = false;
    bool needLayout = true;
    bool initPosted = false;
    bool redrawPosted = false;
    bool staleWhileHidden = false;  // a hidden translucent window renders when shown
    bool building = false;

    struct TimerKey {
        Control* control;
        UINT id;
    };
    std::map<UINT_PTR, TimerKey> timers;
    UINT_PTR nextTimer = 0x7F000000;

    // Calls from other threads; shared with the posters workers keep, which may outlive the window.
    std::shared_ptr<WorkQueue> work = std::make_shared<WorkQueue>();
    ShadowWindow shadow;

    UINT closeResult = IDCANCEL;
    UINT* modalResult = nullptr;

    HWND tooltip = nullptr;
    Control* tooltipFor = nullptr;
    HICON bigIcon = nullptr, smallIconHandle = nullptr;

    // Animation of a translucent window.
    bool animating = false;
    bool showingOrHiding = false;  // inside the kit's own ShowWindow of an animation
    Animation animKind = Animation::FadeOut;
    DWORD animStart = 0;
    UINT animDuration = 0;
    RECT animRect = {};
    HDC animDc = nullptr;
    HBITMAP animDib = nullptr;
    HGDIOBJ animOld = nullptr;
    void* animBits = nullptr;
    int animW = 0, animH = 0;  // the frame buffer, kept for the next animation
};

// Builds the control tree of a layout document; fills attrs and tables.
bool BuildLayoutTree(Window& window, Resources& resources, const std::wstring& name, ValueTables& tables,
                     WindowAttributes& attrs, std::unique_ptr<Control>& root, std::wstring& error);
Control* CreateRegisteredControl(const std::wstring& element);

}  // namespace QnUi
