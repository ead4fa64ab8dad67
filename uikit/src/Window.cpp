/*
 * Runs a top-level window whose content is a tree of controls drawn into one off-screen bitmap.
 * BuildLayout makes the tree, EnsureLayout places it, Render paints it into the buffer, and the
 * result goes to the screen by BitBlt on WM_PAINT or, for translucent windows, as a layered
 * surface. WindowProc ties the system window to its Window object, and HandleLayoutMessage turns
 * mouse, key, size and timer messages into calls on controls. Buffers, hover and press state,
 * timers and animation state live in one Impl, so the order in which its flags change matters.
 * Messages may re-enter the code, and callbacks may remove controls or listeners, hence the copies
 * and repeated checks.
 */
#include "WindowImpl.h"

#include <QnUi/Controls.h>

#include "Attr.h"
#include "ControlTreeAccess.h"
#include "Canvas.h"
#include "GdiplusSession.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "common/DebugLog.h"

namespace QnUi {

namespace {

// Private messages and timer ids of the kit, far from the programs' own ranges.
constexpr UINT MsgRedraw = WM_APP + 0x3F01;
// Posted by EnsureLayout once per built layout, after the first placement in a non-empty client
// area. It is posted rather than sent, so receivers hear of it after the call that did the layout
// has finished.
constexpr UINT MsgWindowInit = WM_APP + 0x3F02;
constexpr UINT_PTR AnimationTimer = 0x7EFFFFFF;
// Milliseconds between timer ticks. Progress is computed from the clock and not from counting
// ticks, so this sets how smooth an animation is and not how long it lasts.
constexpr UINT AnimationStep = 15;

// Set for the duration of MessageLoop. WindowProc compares a dying window with it to know that the
// loop must end.
HWND mainWindowHandle = nullptr;

// Releases a buffer and nulls all four handles, so it may be called again or on a buffer that was
// never made. The original bitmap is selected back first because GDI does not delete a bitmap that
// is still selected into a device context.
void FreeBuffer(HDC& dc, HBITMAP& dib, HGDIOBJ& old, void*& bits) {
    if (dc) {
        SelectObject(dc, old);
        DeleteObject(dib);
        DeleteDC(dc);
    }
    dc = nullptr;
    dib = nullptr;
    old = nullptr;
    bits = nullptr;
}

// Replaces any buffer in the arguments with a new 32-bit one whose pixels start at zero. On
// failure the old buffer is gone too and dc is null, which callers read as having no buffer.
bool MakeBuffer(int w, int h, HDC& dc, HBITMAP& dib, HGDIOBJ& old, void*& bits) {
    FreeBuffer(dc, dib, old, bits);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = std::max(1, w);
    // A negative height makes the rows run top-down, so row y starts at pixel y * width. The lower
    // bound of 1 is there because a bitmap of zero width or height cannot be created.
    info.bmiHeader.biHeight = -std::max(1, h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        DeleteDC(dc);
        dc = nullptr;
        return false;
    }
    old = SelectObject(dc, dib);
    return true;
}

// Accepts a resource name with an optional size after the last colon. With default size 16,
// "app:32" loads "app" at 32 pixels, while "app:x" or "app:0" keeps the whole text as the name and
// uses 16. The icon is loaded unshared, so the caller has to destroy it.
HICON LoadIconResource(HMODULE module, const std::wstring& spec, int defaultSize) {
    std::wstring name = spec;
    int size = defaultSize;
    size_t colon = spec.rfind(L':');
    if (colon != std::wstring::npos) {
        int n = 0;
        if (ParseInt(spec.substr(colon + 1), n) && n > 0) {
            name = spec.substr(0, colon);
            size = n;
        }
    }
    return static_cast<HICON>(LoadImageW(module, name.c_str(), IMAGE_ICON, size, size, 0));
}

}  // namespace

// Holds the internal steps that need Window's private members but are not part of its public
// interface. They are static and keep no state of their own: everything is read from and written
// to the Impl of the window passed in.
struct WindowImplAccess {
    static void EnsureLayout(Window& w);
    static bool EnsureBuffer(Window& w, int width, int height, bool& fresh);
    static void Render(Window& w, const RECT& dirty);
    static void PresentLayered(Window& w, BYTE alpha, const RECT* changed = nullptr);
    static void ApplyAttributes(Window& w);
    static void UpdateHover(Window& w, POINT point);
    static Control* MouseTarget(Window& w, POINT point);
    static void UpdateToolTip(Window& w);
    static void BeginAnimation(Window& w, Animation kind, UINT milliseconds);
    static void AnimationTick(Window& w);
    static void FinishAnimation(Window& w);
    static void ShowFromAnimation(Window& w, int command);
    static void RenderLayered(Window& w);
    static bool HitsInteractive(Control* control);
    static Button* FindAccelerated(Control* node, UINT key, bool ctrl, bool shift, bool alt);
};

Window::Window() : impl_(std::make_unique<Impl>()) {}

Window::~Window() {
    // Controls go first, while the window still exists: the browser leaves it in order.
    impl_->hover = impl_->pushed = nullptr;
    // Controls may call back into the window while they are destroyed, so impl_ and the window
    // handle must still be usable here. Hover and pushed were cleared first so that they never
    // point at a deleted control.
    impl_->root.reset();
    // Each registration is recorded on both sides. Removing this window from the listeners' own
    // lists keeps a listener that outlives it from calling ForgetListener on a deleted window.
    auto unlink = [this](auto& list) {
        for (auto* item : list) {
            auto& links = static_cast<WindowListener*>(item)->windows_;
            links.erase(std::remove(links.begin(), links.end(), this), links.end());
        }
        list.clear();
    };
    unlink(impl_->notifiers);
    unlink(impl_->filters);
    unlink(impl_->hooks);
    // The window procedure no longer reaches this object: close the queue here, so waiting
    // callers are released and nothing more is queued.
    impl_->work->Close();
    impl_->shadow.Detach();
    if (hwnd_ && IsWindow(hwnd_)) {
        // With the user data cleared, messages sent by DestroyWindow go to DefWindowProcW and not
        // to this half-destroyed object. The cleanup in the WM_NCDESTROY branch therefore does not
        // run on this path, which is why the destructor closes the queue and detaches the shadow
        // itself.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    for (auto& font : impl_->fonts) DeleteObject(font.second);
    FreeBuffer(impl_->memDc, impl_->dib, impl_->oldBitmap, impl_->bits);
    FreeBuffer(impl_->animDc, impl_->animDib, impl_->animOld, impl_->animBits);
    if (impl_->bigIcon) DestroyIcon(impl_->bigIcon);
    if (impl_->smallIconHandle) DestroyIcon(impl_->smallIconHandle);
}

// The window procedure is compared before the user data is read, because in a window of another
// class that slot may hold anything. The result is also null once the link has been cleared during
// destruction.
Window* Window::FromHandle(HWND hwnd) {
    if (!hwnd || reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) != &Window::WindowProc) return nullptr;
    return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Windows sharing a class name share one registration, so the style of the first one registered
// stays in force. Losing a race to register the same name counts as success.
bool Window::RegisterWindowClass() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{sizeof(existing)};
    if (GetClassInfoExW(instance, GetWindowClassName(), &existing)) return true;
    WNDCLASSEXW wc{sizeof(wc)};
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &Window::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = GetWindowClassName();
    if (RegisterClassExW(&wc)) return true;
    DWORD err = GetLastError();
    DebugLog(L"[QnUi] RegisterClass %s failed: %lu\n", GetWindowClassName(), err);
    return err == ERROR_CLASS_ALREADY_EXISTS;
}

// Passes this as the creation parameter, which WindowProc stores on WM_NCCREATE. Handlers
// therefore run with hwnd_ already set while CreateWindowExW has not yet returned. A null title
// becomes an empty one.
HWND Window::Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int width, int height) {
    EnsureGdiplus();
    if (!RegisterWindowClass()) return nullptr;
    HWND hwnd = CreateWindowExW(exStyle, GetWindowClassName(), title ? title : L"", style, x, y, width, height, parent,
                                nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd) {
        DebugLog(L"[QnUi] CreateWindowEx %s failed: %lu\n", GetWindowClassName(), GetLastError());
        return nullptr;
    }
    return hwnd;
}

LRESULT CALLBACK Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* self = nullptr;
    // The link is made on this message. Anything that arrives earlier, such as the first
    // WM_GETMINMAXINFO, finds no object and gets default handling.
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // The work queue can only wake the window thread once it has a handle to post to.
        self->impl_->work->Open(hwnd);
    } else {
        self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The message is handled while hwnd_ and the state are still intact; the teardown below
        // follows. The result is kept in a local for the return after OnFinalMessage.
        LRESULT r = self->HandleMessage(message, wParam, lParam);
        Impl& impl = *self->impl_;
        impl.work->Close();
        impl.shadow.Detach();
        for (auto& t : impl.timers) ::KillTimer(hwnd, t.first);
        impl.timers.clear();
        impl.hover = impl.pushed = nullptr;
        impl.animating = false;
        impl.tooltip = nullptr;  // destroyed with its owner
        // Hands the value given to Close over to the waiting ShowModal, whose local variable this
        // pointer refers to.
        if (impl.modalResult) *impl.modalResult = impl.closeResult;
        impl.modalResult = nullptr;  // the modal loop is ending; nothing may write there again
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        if (hwnd == mainWindowHandle) {
            mainWindowHandle = nullptr;
            // Ends MessageLoop with exit code 1 when the main window is destroyed from within the
            // loop. The handle is cleared first, so this happens once.
            PostQuitMessage(1);
        }
        // Comes last because an override may delete the object; after it only the local result is
        // used.
        self->OnFinalMessage(hwnd);
        return r;
    }
    return self->HandleMessage(message, wParam, lParam);
}

// HandleLayoutMessage goes first, and with it the message hooks. DefaultHandling gets only what
// that function did not claim by returning true.
LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleLayoutMessage(message, wParam, lParam, result)) return result;
    return DefaultHandling(message, wParam, lParam);
}

LRESULT Window::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void Window::OnFinalMessage(HWND) {}

// Showing without activation leaves the keyboard focus where it is. The global ShowWindow is named
// explicitly because this member hides it.
void Window::ShowWindow(bool show, bool activate) {
    if (hwnd_) ::ShowWindow(hwnd_, show ? (activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Centres on the reference, or on the owner when none is given. If that window is hidden or
// minimized its rectangle is no use for placing, so the work area of its monitor is taken instead.
void Window::CenterWindow(HWND reference) {
    if (!hwnd_) return;
    RECT me{};
    GetWindowRect(hwnd_, &me);
    if (!reference) reference = GetWindow(hwnd_, GW_OWNER);
    HMONITOR monitor = MonitorFromWindow(reference ? reference : hwnd_, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi{sizeof(mi)};
    GetMonitorInfoW(monitor, &mi);
    RECT area = mi.rcWork;
    if (reference && reference != hwnd_ && IsWindowVisible(reference) && !IsIconic(reference))
        GetWindowRect(reference, &area);
    int w = me.right - me.left, h = me.bottom - me.top;
    // The sum of both edges less the window's size, halved, gives the new origin. For a reference
    // from 100 to 900 and a window 400 wide, x is (100 + 900 - 400) / 2 = 300.
    int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
    // The right and bottom limits are applied first and the left and top ones last, so a window
    // larger than the work area keeps its top-left corner visible. With a work area from 0 to 1920
    // and a width of 2000, min gives -80 and max brings it back to 0.
    x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
    y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only posts the request, so the window still exists when this returns. The result is stored now
// and reaches ShowModal when the window is destroyed.
void Window::Close(UINT result) {
    if (!hwnd_) return;
    impl_->closeResult = result;
    PostMessageW(hwnd_, WM_CLOSE, result, 0);
}

namespace {

// Offers the message to the target window and then to each kit window up its parent chain; the
// first filter that returns true swallows it. GA_PARENT does not follow ownership, so the owner of
// a popup is not asked.
bool RunFilters(const MSG& msg) {
    HWND desktop = GetDesktopWindow();
    for (HWND h = msg.hwnd; h && h != desktop; h = GetAncestor(h, GA_PARENT))
        if (Window* w = Window::FromHandle(h))
            if (w->PreTranslateMessage(msg)) return true;
    return false;
}

}  // namespace

// Runs a nested message loop until the window is destroyed, with the owner disabled meanwhile. The
// default result is IDCANCEL, which also stands when the window is destroyed without a call to
// Close. The handle and owner are copied to locals because the object itself may be deleted inside
// the loop.
UINT Window::ShowModal() {
    if (!hwnd_) return IDCANCEL;
    HWND hwnd = hwnd_;
    HWND owner = GetWindow(hwnd, GW_OWNER);
    UINT result = IDCANCEL;
    impl_->modalResult = &result;
    impl_->closeResult = IDCANCEL;
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    if (owner) EnableWindow(owner, FALSE);
    MSG msg{};
    bool quit = false;
    while (IsWindow(hwnd)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // Zero means WM_QUIT was taken from the queue. It is remembered so that it can be
            // posted again below; without that the outer loop would never see it and would keep
            // running.
            quit = got == 0;
            break;
        }
        if (!RunFilters(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (owner) {
        EnableWindow(owner, TRUE);
        SetFocus(owner);
    }
    // Destroyed in the loop: WM_NCDESTROY cleared the pointer (and `this` may be gone).
    if (IsWindow(hwnd) && Window::FromHandle(hwnd) == this) impl_->modalResult = nullptr;
    if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
    return result;
}

// Returns the code passed to PostQuitMessage, or -1 when GetMessageW fails. A null main window is
// allowed; then only a quit message or a failure ends the loop.
int Window::MessageLoop(Window* mainWindow) {
    mainWindowHandle = mainWindow ? mainWindow->GetHWND() : nullptr;
    MSG msg{};
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
        if (RunFilters(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    HWND still = mainWindowHandle;
    // Cleared before the window is destroyed, so that WM_NCDESTROY does not post a second quit
    // message, which would end the next loop on this thread at once.
    mainWindowHandle = nullptr;
    if (still && IsWindow(still)) DestroyWindow(still);
    return got == -1 ? -1 : static_cast<int>(msg.wParam);
}

void Window::QuitMessageLoop(int code) { PostQuitMessage(code); }

std::shared_ptr<Resources> Window::GetResources() const { return impl_->resources; }
Control* Window::GetRoot() const { return impl_->root.get(); }

Control* Window::FindControl(const std::wstring& name) const {
    Control* found = impl_->root ? impl_->root->FindByName(name) : nullptr;
    if (!found) DebugLog(L"[QnUi] control \"%s\" not found\n", name.c_str());
    return found;
}

Control* Window::FindControlById(int id) const { return impl_->root ? impl_->root->FindById(id) : nullptr; }

// Lays out first when a layout is pending, because hit testing against old positions would find
// the wrong control. EnsureLayout changes the window, hence the const_cast.
Control* Window::FindControl(POINT clientPoint) const {
    WindowImplAccess::EnsureLayout(*const_cast<Window*>(this));
    return impl_->root ? impl_->root->FindAt(clientPoint) : nullptr;
}

RECT Window::GetCaptionRect() const { return impl_->attrs.caption; }
SIZE Window::GetRoundCorner() const { return impl_->attrs.roundCorner; }
SIZE Window::GetInitSize() const { return impl_->attrs.size; }
SIZE Window::GetMinSize() const { return impl_->attrs.minSize; }
bool Window::IsTranslucent() const { return impl_->attrs.translucent; }
HWND Window::GetShadowWindow() const { return impl_->shadow.Handle(); }

// Looks in the layout's own tables before the shared resources, as the other lookups below do.
// activeTables points at the tables being filled while BuildLayout runs, so controls created then
// already see the new layout's values.
bool Window::GetFontSpec(const std::wstring& name, FontSpec& spec) const {
    std::wstring key = Lower(name);
    const ValueTables& t = *impl_->activeTables;
    auto it = t.fonts.find(key);
    if (it != t.fonts.end()) return spec = it->second, true;
    return impl_->resources && impl_->resources->FindFont(key, spec);
}

// The window owns the returned font and deletes it when it is destroyed or a layout is built, so
// callers must not delete it or keep it beyond that. An unknown name gets the font with the empty
// name and then the built-in fallback, cached under the requested name.
HFONT Window::GetFont(const std::wstring& name) const {
    std::wstring key = Lower(name);
    auto cached = impl_->fonts.find(key);
    if (cached != impl_->fonts.end()) return cached->second;
    FontSpec spec;
    if (!GetFontSpec(key, spec) && !GetFontSpec(L"", spec)) {
        spec.face = L"SimSun";
        spec.size = 12;
    }
    // A negative height asks for the size of the characters themselves, without the internal
    // leading that a positive height would include.
    HFONT font = CreateFontW(-spec.size, 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, spec.italic, spec.underline, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, spec.face.c_str());
    impl_->fonts[key] = font;
    return font;
}

// A skin named in the layout hides one of the same name in the resources even when it cannot be
// resolved: the lookup then fails and does not fall through.
bool Window::FindSkin(const std::wstring& name, Skin& skin) const {
    const ValueTables& t = *impl_->activeTables;
    auto it = t.skins.find(Lower(name));
    if (it != t.skins.end()) return impl_->resources && ResolveSkin(*impl_->resources, name, it->second, skin);
    return impl_->resources && impl_->resources->FindSkin(name, skin);
}

bool Window::FindColor(const std::wstring& name, Argb& color) const {
    const ValueTables& t = *impl_->activeTables;
    auto it = t.colors.find(Lower(name));
    if (it != t.colors.end()) return color = it->second, true;
    return impl_->resources && impl_->resources->FindColor(name, color);
}

bool Window::FindString(const std::wstring& name, std::wstring& value) const {
    const ValueTables& t = *impl_->activeTables;
    auto it = t.strings.find(Lower(name));
    if (it != t.strings.end()) return value = it->second, true;
    return impl_->resources && impl_->resources->FindString(name, value);
}

bool Window::FindClass(const std::wstring& name, AttributeSet& attributes) const {
    const ValueTables& t = *impl_->activeTables;
    auto it = t.classes.find(Lower(name));
    if (it != t.classes.end()) return attributes = it->second, true;
    return impl_->resources && impl_->resources->FindClass(name, attributes);
}

// Replaces the whole layout, or on failure puts back resources, fonts and tables and leaves the
// old tree untouched. It may run before the window exists; attributes are then applied on
// WM_CREATE. A failure is logged and, if error is given, described there.
bool Window::BuildLayout(std::shared_ptr<Resources> resources, const std::wstring& name, std::wstring* error) {
    std::wstring why;
    if (!resources) {
        if (error) *error = L"no resources";
        return false;
    }
    EnsureGdiplus();
    Impl& impl = *impl_;
    // Build aside, so a failed build leaves the window as it was.
    auto previousResources = impl.resources;
    ValueTables tables;
    WindowAttributes attrs;
    std::unique_ptr<Control> root;
    impl.resources = resources;
    // The builder and the controls look values up through the window, so both pointers must lead
    // to the new data during the build. This one refers to a local and is set back before any
    // return.
    impl.activeTables = &tables;
    auto previousFonts = std::move(impl.fonts);
    impl.fonts.clear();
    impl.building = true;  // one invalidation at the end, not one per attribute
    bool ok = BuildLayoutTree(*this, *resources, name, tables, attrs, root, why);
    impl.building = false;
    // Fonts made during the build are dropped on both outcomes and GetFont makes them again on
    // demand. After a failure they would otherwise mix values of the discarded tables into the
    // restored cache.
    for (auto& font : impl.fonts) DeleteObject(font.second);
    impl.fonts.clear();
    impl.activeTables = &impl.tables;
    if (!ok) {
        root.reset();
        impl.resources = previousResources;
        impl.fonts = std::move(previousFonts);
        DebugLog(L"[QnUi] layout %s: %s\n", name.c_str(), why.c_str());
        if (error) *error = why;
        return false;
    }
    for (auto& font : previousFonts) DeleteObject(font.second);
    // The raw pointers into the old tree go before the tree does, so nothing reached from control
    // destructors can follow them.
    impl.hover = impl.pushed = nullptr;
    impl.root.reset();
    impl.tables = std::move(tables);
    impl.attrs = attrs;
    impl.attrsApplied = false;
    impl.root = std::move(root);
    impl.needLayout = true;
    impl.initPosted = false;
    // The order matters: attributes may resize the window, controls then learn that they are
    // attached, and the layout is settled before the repaint is requested.
    if (hwnd_) {
        WindowImplAccess::ApplyAttributes(*this);
        ControlTreeAccess::NotifyAttached(*impl.root);
        WindowImplAccess::EnsureLayout(*this);
        Invalidate();
    }
    return true;
}

// Brings an existing window in line with the attributes of its layout. Needs hwnd_, so it runs
// from BuildLayout or, for a layout built earlier, from WM_CREATE.
void WindowImplAccess::ApplyAttributes(Window& w) {
    Window::Impl& impl = *w.impl_;
    HWND hwnd = w.hwnd_;
    const WindowAttributes& a = impl.attrs;
    // Set at the start because the calls below send messages straight back to this window, and
    // Invalidate and WM_WINDOWPOSCHANGED test this flag.
    impl.attrsApplied = true;
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE), newEx = ex;
    if (a.translucent) newEx |= WS_EX_LAYERED;
    // The tool window and app window styles exclude each other here. When both are 1, the app
    // window wins because its line comes later. Zero for toolWindow removes a style given at
    // creation, and other values leave it alone.
    if (a.toolWindow == 1) newEx = (newEx | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW;
    if (a.appWindow == 1) newEx = (newEx | WS_EX_APPWINDOW) & ~WS_EX_TOOLWINDOW;
    if (a.toolWindow == 0 && a.appWindow != 1) newEx &= ~WS_EX_TOOLWINDOW;
    if (newEx != ex) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, newEx);
    if (a.hasTitle) SetWindowTextW(hwnd, a.title.c_str());
    HMODULE module = impl.resources ? impl.resources->Module() : GetModuleHandleW(nullptr);
    if (!a.icon.empty()) {
        if (impl.bigIcon) DestroyIcon(impl.bigIcon);
        impl.bigIcon = LoadIconResource(module, a.icon, GetSystemMetrics(SM_CXICON));
        if (impl.bigIcon) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(impl.bigIcon));
    }
    // Without a small icon of its own the window uses the main icon's name, loaded again at the
    // small system size.
    if (!a.smallIcon.empty() || !a.icon.empty()) {
        if (impl.smallIconHandle) DestroyIcon(impl.smallIconHandle);
        impl.smallIconHandle = LoadIconResource(module, a.smallIcon.empty() ? a.icon : a.smallIcon, GetSystemMetrics(SM_CXSMICON));
        if (impl.smallIconHandle) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(impl.smallIconHandle));
    }
    if (a.shadow) impl.shadow.Attach(hwnd, a.shadowSize, a.roundCorner);
    else impl.shadow.Detach();
    RECT now{};
    GetWindowRect(hwnd, &now);
    // A size with a zero or negative side means the layout does not set one, and an unchanged size
    // is not set again.
    bool resize = a.size.cx > 0 && a.size.cy > 0 && (now.right - now.left != a.size.cx || now.bottom - now.top != a.size.cy);
    if (resize)
        SetWindowPos(hwnd, nullptr, 0, 0, a.size.cx, a.size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (newEx != ex ? SWP_FRAMECHANGED : 0));
    else if (newEx != ex)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Does nothing while there is no tree, no window or no client area. A minimized window therefore
// keeps needLayout set and is laid out when it gets a size again.
void WindowImplAccess::EnsureLayout(Window& w) {
    Window::Impl& impl = *w.impl_;
    if (!impl.needLayout || !impl.root || !w.hwnd_) return;
    RECT client{};
    GetClientRect(w.hwnd_, &client);
    if (IsRectEmpty(&client)) return;
    // Cleared before SetPos, so a control that asks for another layout while being placed is not
    // forgotten.
    impl.needLayout = false;
    impl.root->SetPos(client);
    if (!impl.initPosted) {
        impl.initPosted = true;
        PostMessageW(w.hwnd_, MsgWindowInit, 0, 0);
    }
}

// Keeps the buffer while the size stays the same. fresh tells the caller that a new, blank bitmap
// replaced the old frame, so painting just the changed part would leave the rest empty.
bool WindowImplAccess::EnsureBuffer(Window& w, int width, int height, bool& fresh) {
    Window::Impl& impl = *w.impl_;
    fresh = false;
    if (impl.memDc && impl.bufW == width && impl.bufH == height) return true;
    // Zeroed before the attempt, so that after a failure no old size can be taken for that of an
    // existing buffer.
    impl.bufW = impl.bufH = 0;
    if (!MakeBuffer(width, height, impl.memDc, impl.dib, impl.oldBitmap, impl.bits)) return false;
    impl.bufW = width;
    impl.bufH = height;
    fresh = true;
    return true;
}

// Brings the given part of the back buffer up to date without showing it. The rectangle is clipped
// to the client area, so callers pass an oversized one to mean everything.
void WindowImplAccess::Render(Window& w, const RECT& dirty) {
    Window::Impl& impl = *w.impl_;
    EnsureLayout(w);
    RECT client{};
    GetClientRect(w.hwnd_, &client);
    bool fresh = false;
    if (!EnsureBuffer(w, client.right, client.bottom, fresh)) return;
    RECT area{};
    if (!IntersectRect(&area, fresh ? &client : &dirty, &client)) return;
    // Clears the area to transparent before controls blend onto it; otherwise translucent pixels
    // would build up with each repaint. A row is bufW * 4 bytes without padding: with bufW 100, y
    // 2 and left 10, the offset is (200 + 10) * 4 = 840.
    for (int y = area.top; y < area.bottom; ++y)
        memset(static_cast<BYTE*>(impl.bits) + (y * impl.bufW + area.left) * 4, 0, (area.right - area.left) * 4);
    if (impl.root) {
        Canvas canvas(impl.bits, impl.bufW, impl.bufH, area, impl.textScratch);
        impl.root->Paint(canvas);
        // An alpha of zero means no border. The side lines start at 1 and stop at h - 1, so the
        // corners are not filled twice, which would show with a translucent colour.
        if (Argb b = impl.attrs.borderColor; b >> 24) {
            int w = client.right, h = client.bottom;
            canvas.Fill({0, 0, w, 1}, b);
            canvas.Fill({0, h - 1, w, h}, b);
            canvas.Fill({0, 1, 1, h - 1}, b);
            canvas.Fill({w - 1, 1, w, h - 1}, b);
        }
    }
    // GDI may hold drawing calls back in a batch. They must be finished before the bitmap's memory
    // is read directly, as CaptureClient and the scaling in AnimationTick do.
    GdiFlush();
}

// Hidden translucent windows only remember that they changed (a hidden main window
// may receive every status update of the program).
void WindowImplAccess::RenderLayered(Window& w) {
    Window::Impl& impl = *w.impl_;
    if (!IsWindowVisible(w.hwnd_)) {
        impl.staleWhileHidden = true;
        return;
    }
    // Only what changed is painted again; the rest of the frame is still in the buffer.
    RECT dirty = impl.dirty;
    // Reset before painting, so whatever is invalidated while controls paint is collected for the
    // next redraw.
    impl.dirty = {};
    // A side of 1 << 15, or 32768, stands for the whole window in this code. Render clips it, and
    // the test for whole below recognizes it.
    if (impl.staleWhileHidden) dirty = {0, 0, 1 << 15, 1 << 15};
    impl.staleWhileHidden = false;
    RECT client{};
    GetClientRect(w.hwnd_, &client);
    // The whole surface must be handed over when the buffer is about to be made anew or everything
    // is dirty. This has to be worked out before Render, which creates the buffer and updates its
    // size.
    bool whole = !impl.memDc || impl.bufW != client.right || impl.bufH != client.bottom || dirty.right >= (1 << 15);
    if (!IsRectEmpty(&dirty) || !impl.memDc) Render(w, dirty);
    PresentLayered(w, 255, whole ? nullptr : &dirty);
}

// Hands the frame to the system; with `changed`, only that part of the surface is copied.
void WindowImplAccess::PresentLayered(Window& w, BYTE alpha, const RECT* changed) {
    Window::Impl& impl = *w.impl_;
    RECT r{};
    GetWindowRect(w.hwnd_, &r);
    POINT dst = {r.left, r.top}, src = {0, 0};
    SIZE size = {impl.bufW, impl.bufH};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    RECT dirty = {0, 0, impl.bufW, impl.bufH};
    // Clipped to the buffer because the collected rectangle may reach beyond it.
    if (changed) IntersectRect(&dirty, &dirty, changed);
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof(info);
    info.pptDst = &dst;
    info.psize = &size;
    info.hdcSrc = impl.memDc;
    info.pptSrc = &src;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = &dirty;
    UpdateLayeredWindowIndirect(w.hwnd_, &info);
}

// Requests a repaint; null means the whole client area. An opaque window uses WM_PAINT. A
// translucent one collects a union of rectangles and posts a single MsgRedraw for any number of
// changes. While an animation runs the changes are only collected, and FinishAnimation asks for a
// full redraw at its end.
void Window::Invalidate(const RECT* rect) {
    if (!hwnd_ || impl_->building) return;
    if (impl_->attrs.translucent && impl_->attrsApplied) {
        RECT all = {0, 0, 1 << 15, 1 << 15};
        UnionRect(&impl_->dirty, &impl_->dirty, rect ? rect : &all);
        if (!IsWindowVisible(hwnd_)) {
            impl_->staleWhileHidden = true;
            return;
        }
        if (!impl_->redrawPosted && !impl_->animating) {
            impl_->redrawPosted = true;
            PostMessageW(hwnd_, MsgRedraw, 0, 0);
        }
        return;
    }
    InvalidateRect(hwnd_, rect, FALSE);
}

// Only marks the layout as stale; the placement itself happens at the next paint, hit test or size
// change, so many changes cost one layout.
void Window::NeedLayout() {
    impl_->needLayout = true;
    Invalidate();
}

// Copies the last rendered frame and does not paint, so pending changes are not in it. The size
// must equal the buffer's exactly, and pixels must have room for width * height * 4 bytes, rows
// top-down.
bool Window::CaptureClient(void* pixels, int width, int height) const {
    if (!impl_->bits || width != impl_->bufW || height != impl_->bufH) return false;
    memcpy(pixels, impl_->bits, static_cast<size_t>(width) * height * 4);
    return true;
}

namespace {

// Refuses a listener that is already in the list, so it gets each event once and both sides stay
// paired, one link for one entry.
template <typename T>
bool AddListener(std::vector<T*>& list, T* item, Window* window, std::vector<Window*>& links) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    links.push_back(window);
    return true;
}

template <typename T>
void RemoveListener(std::vector<T*>& list, T* item, Window* window, std::vector<Window*>& links) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Takes out a single link, to match the single entry removed; a further link to the same
    // window made through another list stays.
    auto link = std::find(links.begin(), links.end(), window);
    if (link != links.end()) links.erase(link);
}

// Compares addresses only, so it can be asked about a listener that has been destroyed since the
// list was copied.
template <typename T>
bool StillListed(const std::vector<T*>& list, T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

WindowListener::~WindowListener() {
    // A copy is walked because ForgetListener erases from windows_ during the loop.
    auto windows = windows_;
    for (Window* w : windows) w->ForgetListener(this);
}

// Removes the listener from all three lists, whichever it was added to. The comparison is made on
// the common base because the lists hold pointers to different interfaces.
void Window::ForgetListener(WindowListener* listener) {
    Impl& impl = *impl_;
    auto drop = [&](auto& list) {
        for (auto it = list.begin(); it != list.end();)
            if (static_cast<WindowListener*>(*it) == listener) it = list.erase(it);
            else ++it;
    };
    drop(impl.notifiers);
    drop(impl.filters);
    drop(impl.hooks);
    listener->windows_.erase(std::remove(listener->windows_.begin(), listener->windows_.end(), this),
                             listener->windows_.end());
}

void Window::AddNotifier(INotifyReceiver* receiver) {
    if (receiver) AddListener(impl_->notifiers, receiver, this, receiver->windows_);
}

void Window::RemoveNotifier(INotifyReceiver* receiver) {
    if (receiver) RemoveListener(impl_->notifiers, receiver, this, receiver->windows_);
}

void Window::AddMessageHook(IWindowMessageHook* hook) {
    if (hook) AddListener(impl_->hooks, hook, this, hook->windows_);
}

void Window::RemoveMessageHook(IWindowMessageHook* hook) {
    if (hook) RemoveListener(impl_->hooks, hook, this, hook->windows_);
}

void Window::AddMessageFilter(IMessagePreFilter* filter) {
    if (filter) AddListener(impl_->filters, filter, this, filter->windows_);
}

void Window::RemoveMessageFilter(IMessagePreFilter* filter) {
    if (filter) RemoveListener(impl_->filters, filter, this, filter->windows_);
}

// Returns after the work has run when called on the window's own thread. There it is called
// directly, since waiting for a message that only this thread can handle would never end. Empty
// work is refused.
bool Window::RunOnWindowThread(const std::function<void()>& work) {
    if (!work) return false;
    if (impl_->work->IsWindowThread()) {
        work();
        return true;
    }
    return impl_->work->PostAndWait(work);
}

bool Window::PostToWindowThread(std::function<void()> work) { return impl_->work->Post(std::move(work)); }

// The function captures the queue pointer and not this, so using it from elsewhere does not go
// through the Window object.
std::function<bool(std::function<void()>)> Window::Poster() const {
    return [queue = impl_->work](std::function<void()> work) { return queue->Post(std::move(work)); };
}

bool Window::PreTranslateMessage(const MSG& msg) {
    auto filters = impl_->filters;  // a filter may remove or destroy another
    for (IMessagePreFilter* f : filters)
        if (StillListed(impl_->filters, f) && f->PreTranslateMessage(msg)) return true;
    return false;
}

void Window::SendNotify(Control* sender, EventKind kind, WPARAM wParam, LPARAM lParam) {
    // The event carries the cursor position at the time of sending, in client coordinates,
    // whatever caused the event. Without a window it stays in screen coordinates.
    Event event{kind, sender, wParam, lParam, {}};
    GetCursorPos(&event.point);
    if (hwnd_) ScreenToClient(hwnd_, &event.point);
    auto receivers = impl_->notifiers;  // a receiver may remove or destroy itself or another
    for (INotifyReceiver* r : receivers)
        if (StillListed(impl_->notifiers, r)) r->Notify(event);
}

// Controls choose their ids freely, so two of them may both use id 1; each pair of control and id
// gets its own system timer key. Setting the same pair again reuses the key, which restarts that
// timer with the new interval.
bool Window::SetTimer(Control* control, UINT id, UINT elapse) {
    if (!hwnd_ || !control) return false;
    UINT_PTR key = 0;
    for (auto& t : impl_->timers)
        if (t.second.control == control && t.second.id == id) key = t.first;
    if (!key) key = impl_->nextTimer++;
    if (!::SetTimer(hwnd_, key, elapse, nullptr)) return false;
    impl_->timers[key] = {control, id};
    return true;
}

void Window::KillTimer(Control* control, UINT id) {
    for (auto it = impl_->timers.begin(); it != impl_->timers.end(); ++it)
        if (it->second.control == control && it->second.id == id) {
            if (hwnd_) ::KillTimer(hwnd_, it->first);
            impl_->timers.erase(it);
            return;
        }
}

// Drops the raw pointers the window holds to a control and stops its timers. Without this the next
// mouse or timer message would be delivered to a control that is no longer there.
void Window::ControlRemoved(Control* control) {
    Impl& impl = *impl_;
    if (impl.hover == control) impl.hover = nullptr;
    if (impl.pushed == control) impl.pushed = nullptr;
    if (impl.tooltipFor == control) impl.tooltipFor = nullptr;
    for (auto it = impl.timers.begin(); it != impl.timers.end();) {
        if (it->second.control == control) {
            if (hwnd_) ::KillTimer(hwnd_, it->first);
            it = impl.timers.erase(it);
        } else {
            ++it;
        }
    }
}

// Searches depth first and returns the first match in child order. A hidden control cuts off
// everything below it, while a disabled one is itself passed over but its children are still
// searched.
Button* WindowImplAccess::FindAccelerated(Control* node, UINT key, bool ctrl, bool shift, bool alt) {
    if (!node || !node->IsVisible()) return nullptr;
    if (node->IsClass(L"Button") && node->IsEnabled()) {
        auto* button = static_cast<Button*>(node);
        if (button->MatchesAccelerator(key, ctrl, shift, alt)) return button;
    }
    for (int i = 0; i < node->GetCount(); ++i)
        if (Button* found = FindAccelerated(node->GetAt(i), key, ctrl, shift, alt)) return found;
    return nullptr;
}

// True when the control or anything above it wants the mouse. The caption test uses this to keep
// such places from dragging the window.
bool WindowImplAccess::HitsInteractive(Control* c) {
    for (; c; c = c->GetParent())
        if (c->WantsMouse()) return true;
    return false;
}

// Starts at the deepest control under the point and climbs to the first that wants the mouse, so a
// plain label inside a button leads to the button. Null when there is none.
Control* WindowImplAccess::MouseTarget(Window& w, POINT point) {
    Control* c = w.impl_->root ? w.impl_->root->FindAt(point) : nullptr;
    while (c && !c->WantsMouse()) c = c->GetParent();
    return c;
}

// One tooltip window with a single tool serves all controls: its rectangle and text are moved to
// the hovered one. It is created at the first control that has a tip and belongs to this window,
// so it is destroyed with it.
void WindowImplAccess::UpdateToolTip(Window& w) {
    Window::Impl& impl = *w.impl_;
    Control* c = impl.hover;
    if (!c || c->GetToolTip().empty()) {
        if (impl.tooltip) SendMessageW(impl.tooltip, TTM_ACTIVATE, FALSE, 0);
        impl.tooltipFor = nullptr;
        return;
    }
    if (!impl.tooltip) {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        impl.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, w.hwnd_, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
        if (!impl.tooltip) return;
        TOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        // Lets the tooltip watch the window's mouse messages by itself, so none are relayed to it
        // here.
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = w.hwnd_;
        ti.uId = 1;
        ti.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(impl.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    TOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = w.hwnd_;
    ti.uId = 1;
    ti.rect = c->GetPos();
    ti.lpszText = const_cast<wchar_t*>(c->GetToolTip().c_str());
    SendMessageW(impl.tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(impl.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(impl.tooltip, TTM_ACTIVATE, TRUE, 0);
    impl.tooltipFor = c;
}

// While a control is pressed no other can become hot. Dragging from pressed A onto B turns the
// target to null and A gets OnMouseLeave; moving back onto A gives it OnMouseEnter again. A
// disabled control counts as none.
void WindowImplAccess::UpdateHover(Window& w, POINT point) {
    Window::Impl& impl = *w.impl_;
    Control* target = MouseTarget(w, point);
    if (impl.pushed && target != impl.pushed) target = nullptr;  // while pressed only the pressed control is hot
    if (target && !target->IsEnabled()) target = nullptr;
    if (target == impl.hover) return;
    Control* old = impl.hover;
    impl.hover = target;
    if (old) old->OnMouseLeave();
    // hover is read again because OnMouseLeave may have removed the new control, and
    // ControlRemoved then set it to null.
    if (impl.hover) impl.hover->OnMouseEnter();
    UpdateToolTip(w);
}

// True means the message is finished and result is the answer; false passes it on to default
// handling. Several cases do their work and still return false because the system's part is needed
// as well.
bool Window::HandleLayoutMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    Impl& impl = *impl_;
    result = 0;
    if (!impl.hooks.empty()) {
        auto hooks = impl.hooks;  // a hook may remove itself or others
        for (IWindowMessageHook* hook : hooks)
            if (StillListed(impl.hooks, hook) && hook->OnWindowMessage(message, wParam, lParam, result))
                return true;
    }
    switch (message) {
    case WM_CREATE:
        // The layout was built before the window existed, so attributes and attachment, which need
        // a handle, are done now.
        if (impl.root && !impl.attrsApplied) {
            WindowImplAccess::ApplyAttributes(*this);
            ControlTreeAccess::NotifyAttached(*impl.root);
        }
        return false;
    case WM_ERASEBKGND:
        // Claims the erase without drawing. Render fills the background in the buffer, and erasing
        // on screen first would flicker.
        result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        if (impl.attrs.translucent) {
            // BeginPaint and EndPaint are needed even though nothing is drawn through dc: they
            // validate the region, and without them WM_PAINT would keep coming.
            EndPaint(hwnd_, &ps);
            if (!impl.animating) WindowImplAccess::RenderLayered(*this);
            return true;
        }
        WindowImplAccess::Render(*this, ps.rcPaint);
        if (impl.memDc)
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, impl.memDc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        EndPaint(hwnd_, &ps);
        return true;
    }
    case MsgRedraw:
        // Cleared before rendering, so a change made while painting can post the next redraw.
        impl.redrawPosted = false;
        if (impl.attrs.translucent && !impl.animating) WindowImplAccess::RenderLayered(*this);
        return true;
    case WorkQueue::WakeMessage:
        impl.work->RunPending();  // the message's parameters mean nothing
        return true;
    case MsgWindowInit:
        if (impl.root) SendNotify(impl.root.get(), EventKind::WindowInit);
        return true;
    case WM_SIZE:
        // Animation frames resize a translucent window; its layout stays at full size.
        if (wParam != SIZE_MINIMIZED && !impl.animating) {
            impl.needLayout = true;
            WindowImplAccess::EnsureLayout(*this);
            SIZE corner = impl.attrs.roundCorner;
            if (corner.cx > 0 || corner.cy > 0) {
                RECT r{};
                GetWindowRect(hwnd_, &r);
                // The region's right and bottom edges are exclusive, hence the 1 added to each.
                // The system owns the region after this call, so it is not deleted here.
                SetWindowRgn(hwnd_, CreateRoundRectRgn(0, 0, r.right - r.left + 1, r.bottom - r.top + 1, corner.cx, corner.cy), TRUE);
            }
            Invalidate();
        }
        return false;
    case WM_SHOWWINDOW:
        // Sent before the window becomes visible: the frame must be ready when it does.
        if (wParam && impl.attrs.translucent && !impl.animating) {
            // The full frame painted here covers every earlier change, so the pending marks are
            // cleared and no second repaint is needed.
            impl.staleWhileHidden = false;
            impl.dirty = {};
            WindowImplAccess::Render(*this, {0, 0, 1 << 15, 1 << 15});
            WindowImplAccess::PresentLayered(*this, 255);
        }
        return false;
    case WM_WINDOWPOSCHANGED:
        impl.shadow.Follow(impl.animating);
        // SetWindowPos(SWP_SHOWWINDOW) shows without WM_SHOWWINDOW. Once shown, the frame is
        // handed over again: one given before the window was mapped may not have reached
        // the screen (Wine's X11 driver under load).
        if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) && impl.attrs.translucent &&
            impl.attrsApplied && !impl.animating) {
            if (impl.staleWhileHidden || !impl.memDc) WindowImplAccess::RenderLayered(*this);
            else WindowImplAccess::PresentLayered(*this, 255);
        }
        // Must not claim the message: DefWindowProcW is what sends WM_SIZE and WM_MOVE from it,
        // and the layout depends on WM_SIZE.
        return false;
    case WM_GETMINMAXINFO:
        if (impl.attrs.minSize.cx > 0 || impl.attrs.minSize.cy > 0) {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            mmi->ptMinTrackSize.x = impl.attrs.minSize.cx;
            mmi->ptMinTrackSize.y = impl.attrs.minSize.cy;
        }
        return false;
    case WM_NCHITTEST: {
        RECT cap = impl.attrs.caption;
        // Screen coordinates are negative on a monitor left of or above the primary one, so each
        // half is read as signed: 0xFFF6 becomes -10 and not 65526.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(hwnd_, &pt);
        RECT client{};
        GetClientRect(hwnd_, &client);
        // The margins act as resize borders, except in a maximized window. In a client area of 400
        // by 300 with margins of 5, (2, 3) is the top-left corner and (397, 150) is the right
        // edge, since 397 >= 395.
        if (impl.attrs.resizable && PtInRect(&client, pt) && !IsZoomed(hwnd_)) {
            const Insets& m = impl.attrs.margin;
            bool left = pt.x < m.left, right = pt.x >= client.right - m.right;
            bool top = pt.y < m.top, bottom = pt.y >= client.bottom - m.bottom;
            LRESULT edge = top ? (left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP)
                         : bottom ? (left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM)
                         : left ? HTLEFT : right ? HTRIGHT : HTNOWHERE;
            if (edge != HTNOWHERE) {
                result = edge;
                return true;
            }
        }
        if (cap.bottom <= cap.top) return false;
        // The caption's left and right are distances from the client edges, while top and bottom
        // are coordinates. With right 40 in a client area 400 wide, the band ends at 360.
        RECT band = {client.left + cap.left, cap.top, client.right - cap.right, cap.bottom};
        if (!PtInRect(&band, pt)) {
            result = HTCLIENT;
            return true;
        }
        Control* c = FindControl(pt);
        // Interactive controls and Text must get their own mouse messages, so they count as client
        // area. Elsewhere in the band HTCAPTION makes the system move the window.
        bool client_area = !c || WindowImplAccess::HitsInteractive(c) || EqualsNoCase(c->GetClass(), L"Text");
        result = client_area ? HTCLIENT : HTCAPTION;
        return true;
    }
    case WM_MOUSEMOVE: {
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // TrackMouseEvent reports one departure and then stops, so it is asked for again on the
        // first move after each WM_MOUSELEAVE.
        if (!impl.tracking) {
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
            impl.tracking = TrackMouseEvent(&tme) != FALSE;
        }
        WindowImplAccess::UpdateHover(*this, pt);
        if (impl.hover) impl.hover->OnMouseMove(pt);
        return true;
    }
    case WM_MOUSELEAVE: {
        impl.tracking = false;
        // A pressed control keeps its hover state here, since the mouse is captured and moves
        // outside the window still arrive.
        if (impl.hover && !impl.pushed) {
            Control* old = impl.hover;
            impl.hover = nullptr;
            old->OnMouseLeave();
            WindowImplAccess::UpdateToolTip(*this);
        }
        // Leaving for a child window or a tooltip is not leaving the window.
        POINT at{};
        RECT me{};
        GetCursorPos(&at);
        GetWindowRect(hwnd_, &me);
        if (!PtInRect(&me, at) && impl.root) SendNotify(impl.root.get(), EventKind::WindowMouseLeave);
        return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0, alt = GetKeyState(VK_MENU) < 0;
        Button* target = WindowImplAccess::FindAccelerated(impl.root.get(), static_cast<UINT>(wParam), ctrl, shift, alt);
        // Keys without a matching button go to default handling, which keeps system combinations
        // such as Alt+F4 working.
        if (!target) return false;
        target->OnClick();  // may destroy the window: nothing touches it afterwards
        return true;
    }
    case WM_SETCURSOR: {
        if (LOWORD(lParam) != HTCLIENT || reinterpret_cast<HWND>(wParam) != hwnd_) return false;
        Control* c = impl.hover;
        // hover holds only enabled controls that want the mouse, so for others the control under
        // the cursor is looked up. The nearest ancestor with a cursor shape decides.
        if (!c) {
            POINT at{};
            GetCursorPos(&at);
            ScreenToClient(hwnd_, &at);
            c = impl.root ? impl.root->FindAt(at) : nullptr;
        }
        for (; c; c = c->GetParent())
            if (LPCWSTR shape = c->GetCursorShape()) {
                SetCursor(LoadCursorW(nullptr, shape));
                result = TRUE;
                // Claiming the message keeps DefWindowProcW from setting the class arrow again.
                return true;
            }
        return false;
    }
    case WM_LBUTTONDOWN:
    // In a class that reports double clicks the second press arrives as this message. It is
    // treated as an ordinary press, so fast clicking loses none.
    case WM_LBUTTONDBLCLK: {
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        WindowImplAccess::EnsureLayout(*this);
        Control* target = WindowImplAccess::MouseTarget(*this, pt);
        // A press on a disabled control is swallowed and starts nothing.
        if (!target || !target->IsEnabled()) return true;
        WindowImplAccess::UpdateHover(*this, pt);
        impl.pushed = target;
        // Capture makes the release arrive here even when the button is let go outside the window.
        SetCapture(hwnd_);
        target->OnLButtonDown(pt);
        return true;
    }
    case WM_LBUTTONUP: {
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        Control* target = impl.pushed;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case would
        // otherwise treat this normal release as a cancelled press.
        impl.pushed = nullptr;
        if (GetCapture() == hwnd_) ReleaseCapture();
        // A click handler may close or destroy the window: nothing touches it afterwards.
        if (target) target->OnLButtonUp(pt);
        return true;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture in the middle of a press. The control gets OnMouseLeave
        // and no OnLButtonUp, so the press is cancelled and not completed.
        if (impl.pushed && reinterpret_cast<HWND>(lParam) != hwnd_) {
            Control* c = impl.pushed;
            impl.pushed = nullptr;
            c->OnMouseLeave();
            if (impl.hover == c) impl.hover = nullptr;
        }
        return false;
    case WM_TIMER: {
        if (wParam == AnimationTimer) {
            WindowImplAccess::AnimationTick(*this);
            return true;
        }
        auto it = impl.timers.find(wParam);
        if (it == impl.timers.end()) return false;
        it->second.control->OnTimer(it->second.id);
        return true;
    }
    case WM_CLOSE:
        if (impl.modalResult) {
            HWND owner = GetWindow(hwnd_, GW_OWNER);
            if (owner) EnableWindow(owner, TRUE);  // before destruction, so activation returns to it
        }
        return false;
    default:
        return false;
    }
}

// A program may call these from its WM_SHOWWINDOW handler, which the kit's own
// ShowWindow below raises: such nested calls are ignored instead of recursing.
void Window::AnimateShow(Animation kind, UINT milliseconds) {
    if (!hwnd_ || impl_->showingOrHiding) return;
    Impl& impl = *impl_;
    if (impl.animating) WindowImplAccess::FinishAnimation(*this);
    if (!hwnd_) return;
    // Growing is the only animation used for showing; other kinds, a zero duration or an opaque
    // window are shown at once. The first tick runs before the window is shown, so it appears
    // small and not at full size for a moment.
    if (impl.attrs.translucent && kind == Animation::GrowFromCentre && milliseconds != 0) {
        WindowImplAccess::BeginAnimation(*this, kind, milliseconds);
        WindowImplAccess::AnimationTick(*this);
    }
    WindowImplAccess::ShowFromAnimation(*this, SW_SHOWNORMAL);
}

void Window::AnimateHide(Animation kind, UINT milliseconds) {
    if (!hwnd_ || impl_->showingOrHiding) return;
    Impl& impl = *impl_;
    if (impl.animating) WindowImplAccess::FinishAnimation(*this);
    if (!hwnd_) return;
    // Growing is not used for hiding. A window that finishing an earlier hide has already hidden
    // also takes this direct way.
    if (!impl.attrs.translucent || kind == Animation::GrowFromCentre || milliseconds == 0 || !IsWindowVisible(hwnd_)) {
        WindowImplAccess::ShowFromAnimation(*this, SW_HIDE);
        return;
    }
    WindowImplAccess::BeginAnimation(*this, kind, milliseconds);
}

void WindowImplAccess::ShowFromAnimation(Window& w, int command) {
    Window::Impl& impl = *w.impl_;
    // Marks the time in which ShowWindow sends its messages; AnimateShow and AnimateHide return at
    // once while it is set.
    impl.showingOrHiding = true;
    ::ShowWindow(w.hwnd_, command);
    impl.showingOrHiding = false;
}

bool Window::IsAnimating() const { return impl_->animating; }

void WindowImplAccess::BeginAnimation(Window& w, Animation kind, UINT milliseconds) {
    Window::Impl& impl = *w.impl_;
    GetWindowRect(w.hwnd_, &impl.animRect);
    // The full frame must be complete before animating is set, because every tick scales or fades
    // this one picture and normal repaints pause until the end.
    Render(w, {0, 0, 1 << 15, 1 << 15});
    impl.animKind = kind;
    impl.animDuration = milliseconds;
    impl.animStart = GetTickCount();
    impl.animating = true;
    impl.shadow.Follow(true);
    ::SetTimer(w.hwnd_, AnimationTimer, AnimationStep, nullptr);
}

void WindowImplAccess::AnimationTick(Window& w) {
    Window::Impl& impl = *w.impl_;
    if (!impl.animating) return;
    // Unsigned subtraction gives the right time even when the tick counter wraps round to zero in
    // between.
    DWORD elapsed = GetTickCount() - impl.animStart;
    // This also catches a duration of zero, so the division below cannot be by zero.
    if (elapsed >= impl.animDuration) {
        FinishAnimation(w);
        return;
    }
    double t = static_cast<double>(elapsed) / impl.animDuration;
    const RECT& r = impl.animRect;
    int fullW = impl.bufW, fullH = impl.bufH;
    if (impl.animKind == Animation::FadeOut) {
        // A fade keeps the size and changes only the overall opacity: after 50 of 200 ms t is 0.25
        // and alpha is 255 * 0.75, cut to 191.
        PresentLayered(w, static_cast<BYTE>(255 * (1.0 - t)));
        return;
    }
    // Growing follows t and the shrinking kind follows 1 - t, neither below 0.05. A width of 400
    // becomes 100 at scale 0.25 and never less than 20.
    double scale = impl.animKind == Animation::GrowFromCentre ? std::max(0.05, t) : std::max(0.05, 1.0 - t);
    int sw = std::max(1, static_cast<int>(fullW * scale)), sh = std::max(1, static_cast<int>(fullH * scale));
    // One frame buffer of the full size serves every tick: each frame uses its top-left part.
    if (!impl.animDc || impl.animW != fullW || impl.animH != fullH) {
        if (!MakeBuffer(fullW, fullH, impl.animDc, impl.animDib, impl.animOld, impl.animBits)) return;
        impl.animW = fullW;
        impl.animH = fullH;
    }
    PixelBuffer frame = {static_cast<std::uint32_t*>(impl.animBits), fullW, fullH};
    BlendScaled(frame, {0, 0, sw, sh}, static_cast<const std::uint32_t*>(impl.bits), fullW, {0, 0, fullW, fullH},
                {0, 0, sw, sh}, true);
    // Keeps the frame centred on the original rectangle. For edges 100 and 500 and a frame 100
    // wide, x is (600 - 100) / 2 = 250, so the middle stays at 300.
    POINT dstPt = {(r.left + r.right - sw) / 2, (r.top + r.bottom - sh) / 2}, srcPt = {0, 0};
    SIZE size = {sw, sh};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    // This moves and resizes the window itself. The WM_SIZE it may cause is ignored while
    // animating, so controls keep their full-size positions.
    UpdateLayeredWindow(w.hwnd_, screen, &dstPt, &size, impl.animDc, &srcPt, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
}

// Ends an animation on time or early when another one is requested. Every kind except growing ends
// with the window hidden.
void WindowImplAccess::FinishAnimation(Window& w) {
    Window::Impl& impl = *w.impl_;
    ::KillTimer(w.hwnd_, AnimationTimer);
    bool hide = impl.animKind != Animation::GrowFromCentre;
    impl.animating = false;
    // Hidden before the full frame is put back below; the other way round the whole window would
    // flash up at the end of a hide.
    if (hide) ShowFromAnimation(w, SW_HIDE);
    // Back to the full frame (still in the back buffer) at the original place, opaque.
    const RECT& r = impl.animRect;
    POINT dst = {r.left, r.top}, src = {0, 0};
    SIZE size = {impl.bufW, impl.bufH};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    UpdateLayeredWindow(w.hwnd_, screen, &dst, &size, impl.memDc, &src, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    impl.shadow.Follow();
    w.Invalidate();  // changes made while animating
}

}  // namespace QnUi
