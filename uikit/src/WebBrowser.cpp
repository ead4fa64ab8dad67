/*
 * Hosts the system's web browser control inside a window of the toolkit. CreateBrowser makes a
 * Host, the COM object the browser talks to, activates the browser in place with it and connects
 * its events; Host passes events and UI questions on to the handler set on the control, or to a
 * default one. Navigate creates the browser on demand, and position and visibility are forwarded
 * to the browser's own window. Key messages take a separate path, from the window's message filter
 * through TranslateKey to the active object. Host is reference counted and may outlive the
 * control, so DestroyBrowser cuts its link to the owner.
 */
#include <QnUi/WebBrowser.h>
#include <QnUi/Window.h>

#include "Attr.h"

#include <exdispid.h>
#include <mshtml.h>
#include <wrl/client.h>

#include <memory>

#include "common/ComOwners.h"
#include "common/DebugLog.h"

using Microsoft::WRL::ComPtr;

namespace QnUi {

namespace {

const CLSID WebBrowserClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// The value of an event argument, which the browser may pass by reference.
const VARIANT* Deref(const VARIANT& v) {
    // Takes off one level of VT_VARIANT | VT_BYREF; other variants are returned as they are.
    return (V_VT(&v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(&v)) ? V_VARIANTREF(&v) : &v;
}

// Gives "" for a null string or another type, so handlers get a valid pointer in each case. The
// text belongs to the variant and is good only as long as that is, so a handler that wants to keep
// it must copy it.
const wchar_t* TextOf(const VARIANT& v) {
    const VARIANT* d = Deref(v);
    if (V_VT(d) == VT_BSTR) return V_BSTR(d) ? V_BSTR(d) : L"";
    if (V_VT(d) == (VT_BSTR | VT_BYREF) && V_BSTRREF(d) && *V_BSTRREF(d)) return *V_BSTRREF(d);
    return L"";
}

// Takes the integer types listed and gives 0 for others; no conversion is tried.
long LongOf(const VARIANT& v) {
    const VARIANT* d = Deref(v);
    switch (V_VT(d)) {
    case VT_I4: return V_I4(d);
    case VT_UI4: return static_cast<long>(V_UI4(d));
    case VT_INT: return V_INT(d);
    case VT_I4 | VT_BYREF: return *V_I4REF(d);
    default: return 0;
    }
}

// The pointer is borrowed from the variant: no reference is added, and it may be null.
IDispatch* DispatchOf(const VARIANT& v) {
    const VARIANT* d = Deref(v);
    return V_VT(d) == VT_DISPATCH ? V_DISPATCH(d) : nullptr;
}

// The document's window runs the script.
class DocumentScript final : public IPageScript {
public:
    explicit DocumentScript(BrowserControl& owner) : owner_(owner) {}
    // Walks from browser to document to window and stops at the first step that fails. A step may
    // succeed and still yield null, for instance when no document is loaded yet; that becomes
    // E_FAIL, so S_OK is not returned for a script that did not run.
    HRESULT Execute(const wchar_t* script, const wchar_t* language) override {
        IWebBrowser2* browser = owner_.GetWebBrowser2();
        if (!browser) return E_FAIL;
        ComPtr<IDispatch> docDispatch;
        HRESULT hr = browser->get_Document(&docDispatch);
        if (FAILED(hr) || !docDispatch) return FAILED(hr) ? hr : E_FAIL;
        ComPtr<IHTMLDocument2> doc;
        hr = docDispatch.As(&doc);
        if (FAILED(hr) || !doc) return FAILED(hr) ? hr : E_FAIL;
        ComPtr<IHTMLWindow2> window;
        hr = doc->get_parentWindow(&window);
        if (FAILED(hr) || !window) return FAILED(hr) ? hr : E_FAIL;
        // A null language means JavaScript.
        const UniqueBstr code(script), lang(language ? language : L"javascript");
        // execScript needs a place for its result; the value is dropped and not returned to the
        // caller.
        UniqueVariant result;
        return window->execScript(code.Get(), lang.Get(), result.Put());
    }

private:
    BrowserControl& owner_;
};

}  // namespace

// The defaults for controls without a handler of their own: events are ignored and the out
// parameters keep what the browser put there, so nothing is cancelled.
void WebBrowserEventHandler::DocumentComplete(IDispatch*, const wchar_t*) {}
void WebBrowserEventHandler::NavigateError(IDispatch*, const wchar_t*, const wchar_t*, long, VARIANT_BOOL*) {}
void WebBrowserEventHandler::NewWindow(IDispatch**, VARIANT_BOOL*, DWORD, const wchar_t*, const wchar_t*) {}
HRESULT WebBrowserEventHandler::GetHostInfo(DOCHOSTUIINFO*) { return S_OK; }
HRESULT WebBrowserEventHandler::GetExternal(IDispatch** external) {
    if (external) *external = nullptr;
    return E_NOTIMPL;
}
// S_FALSE tells the browser that the host showed no menu, so it shows its own.
HRESULT WebBrowserEventHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }
HRESULT WebBrowserEventHandler::GetDropTarget(IDropTarget*, IDropTarget** replacement) {
    if (replacement) *replacement = nullptr;
    return E_NOTIMPL;
}

// The in-place site of the browser object: client site, in-place site and frame, UI
// handler, and the dispatch that receives DWebBrowserEvents2 and ambient queries.
struct BrowserControl::Host final : public IOleClientSite,
                                public IOleInPlaceSite,
                                public IOleInPlaceFrame,
                                public IDocHostUIHandler,
                                public IDispatch {
    explicit Host(BrowserControl* owner) : owner(owner) {}

    // Null once the control has let go of the browser. Calls may still arrive then, so the methods
    // that use it check it first.
    BrowserControl* owner;
    // Starts at one, the reference that CreateBrowser hands to host_ without another AddRef.
    LONG refs = 1;
    ComPtr<IOleObject> object;
    ComPtr<IWebBrowser2> browser;
    ComPtr<IConnectionPoint> point;
    // Returned by Advise and needed by Unadvise; it has a meaning only while `point` is set.
    DWORD cookie = 0;
    // The object the browser makes active while its page has the focus: keyboard messages
    // go to its TranslateAccelerator first, or Tab and the editing keys never reach the page.
    ComPtr<IOleInPlaceActiveObject> active;
    std::unique_ptr<DocumentScript> script;

    // Leaves the browser: events unadvised, deactivated, closed, site cleared.
    void Shutdown() {
        // Host and browser hold references to each other, through the client site and the event
        // connection. Each link has to be undone here, or neither object would be freed.
        active.Reset();
        if (point) point->Unadvise(cookie);
        point.Reset();
        browser.Reset();
        if (object) {
            ComPtr<IOleInPlaceObject> inPlace;
            if (SUCCEEDED(object.As(&inPlace))) inPlace->InPlaceDeactivate();
            // Close comes before the site is cleared, so the object still has its site while it
            // shuts down.
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
        }
        object.Reset();
    }

    HWND HostWindow() const { return owner && owner->GetWindow() ? owner->GetWindow()->GetHWND() : nullptr; }
    // The handler set on the control wins over the built-in default. Null means that the owner is
    // gone, and callers then answer with a neutral result.
    WebBrowserEventHandler* Handler() const {
        return owner ? (owner->handler_ ? owner->handler_ : &owner->defaultHandler_) : nullptr;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is inherited through five bases, so the cast must name one of them. It has to
        // be the same one each time, as COM compares objects by their IUnknown pointer.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceFrame || riid == IID_IOleInPlaceUIWindow) *out = static_cast<IOleInPlaceFrame*>(this);
        else if (riid == IID_IDocHostUIHandler) *out = static_cast<IDocHostUIHandler*>(this);
        else if (riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) *out = static_cast<IDispatch*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is compared through the local copy, because the object may be gone after the
        // delete.
        LONG n = InterlockedDecrement(&refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    // The methods not supported here still set their out pointers to null, as COM callers may look
    // at them even after a failure.
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
        if (m) *m = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        if (c) *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the site and the frame)
    STDMETHODIMP GetWindow(HWND* hwnd) override {
        if (!hwnd) return E_POINTER;
        *hwnd = HostWindow();
        return *hwnd ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // The browser asks this during activation to learn its frame and place. Position and clip are
    // both the control's rectangle, in the coordinates of the host window, or empty when the owner
    // is gone.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            // The pointer handed out counts as a reference that the browser will release.
            AddRef();
        }
        if (doc) *doc = nullptr;
        RECT r = owner ? owner->GetPos() : RECT{};
        if (pos) *pos = r;
        if (clip) *clip = r;
        // No accelerator table is offered; keys reach the browser through TranslateKey instead.
        if (info) {
            info->fMDIApp = FALSE;
            info->hwndFrame = HostWindow();
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow, IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        // Null arrives when the browser gives up being active, which also stops TranslateKey from
        // forwarding. The ComPtr keeps its own reference in between.
        active = object;
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler
    STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* object) override {
        auto* h = Handler();
        return h ? h->ShowContextMenu(id, pt, target, object) : S_FALSE;
    }
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
        auto* h = Handler();
        return h ? h->GetHostInfo(info) : S_OK;
    }
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override {
        // S_FALSE says that the host put up no menus or toolbars of its own, so the browser goes
        // on with its own.
        return S_FALSE;
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    // S_FALSE leaves the key to the browser, which handles it in its usual way.
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        if (key) *key = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDropTarget(IDropTarget* in, IDropTarget** out) override {
        auto* h = Handler();
        if (h) return h->GetDropTarget(in, out);
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetExternal(IDispatch** external) override {
        auto* h = Handler();
        if (h) return h->GetExternal(external);
        if (external) *external = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
        if (out) *out = nullptr;
        // S_FALSE means that the address is used unchanged.
        return S_FALSE;
    }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
        if (out) *out = nullptr;
        return S_FALSE;
    }

    // IDispatch: browser events; ambient properties keep their defaults.
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Unpacks browser events for the handler. Arguments come last first, so with n arguments the
    // first is a[n - 1]: DocumentComplete(pDisp, URL) has the browser in a[1] and the address in
    // a[0]. Events with too few arguments are dropped, and S_OK is returned all the same.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        auto* h = Handler();
        if (!h) return S_OK;
        UINT n = params ? params->cArgs : 0;
        VARIANT* a = params ? params->rgvarg : nullptr;  // in reverse order
        switch (id) {
        case DISPID_DOCUMENTCOMPLETE:
            if (n >= 2) h->DocumentComplete(DispatchOf(a[1]), TextOf(a[0]));
            return S_OK;
        case DISPID_NAVIGATEERROR:
            if (n >= 5) {
                // Cancel is passed on only when it is a reference to a Boolean; otherwise the
                // handler gets null and has to allow for it.
                VARIANT_BOOL* cancel = V_VT(&a[0]) == (VT_BOOL | VT_BYREF) ? V_BOOLREF(&a[0]) : nullptr;
                h->NavigateError(DispatchOf(a[4]), TextOf(a[3]), TextOf(a[2]), LongOf(a[1]), cancel);
            }
            return S_OK;
        case DISPID_NEWWINDOW2:  // (ppDisp, Cancel): older browsers ask only this
            if (n >= 2) {
                // A reference the handler can fill with another browser to take the new window. It
                // is null when the argument has another type.
                IDispatch** window = V_VT(&a[1]) == (VT_DISPATCH | VT_BYREF) ? V_DISPATCHREF(&a[1]) : nullptr;
                VARIANT_BOOL* cancel = V_VT(&a[0]) == (VT_BOOL | VT_BYREF) ? V_BOOLREF(&a[0]) : nullptr;
                h->NewWindow(window, cancel, 0, L"", L"");
            }
            return S_OK;
        case DISPID_NEWWINDOW3:
            if (n >= 5) {
                IDispatch** window = V_VT(&a[4]) == (VT_DISPATCH | VT_BYREF) ? V_DISPATCHREF(&a[4]) : nullptr;
                VARIANT_BOOL* cancel = V_VT(&a[3]) == (VT_BOOL | VT_BYREF) ? V_BOOLREF(&a[3]) : nullptr;
                // The order of the event is ppDisp, Cancel, flags, address of the opening page,
                // new address; reversed, the flags are a[2] and the new address is a[0].
                h->NewWindow(window, cancel, static_cast<DWORD>(LongOf(a[2])), TextOf(a[1]), TextOf(a[0]));
            }
            return S_OK;
        default:
            // Ambient properties have negative ids, and "member not found" makes the browser use
            // its defaults. Other events are accepted and ignored.
            return id < 0 ? DISP_E_MEMBERNOTFOUND : S_OK;
        }
    }
};

// Passes keyboard messages for the page to the browser's active object.
struct BrowserControl::KeyFilter final : public IMessagePreFilter {
    explicit KeyFilter(BrowserControl& owner) : owner(owner) {}
    bool PreTranslateMessage(const MSG& msg) override { return owner.TranslateKey(msg); }
    BrowserControl& owner;
};

BrowserControl::BrowserControl() : clsid_(WebBrowserClsid), keyFilter_(std::make_unique<KeyFilter>(*this)) {}

BrowserControl::~BrowserControl() {
    // The window holds a plain pointer to the filter, which is destroyed with this control, so it
    // must be taken off first.
    if (filterWindow_) filterWindow_->RemoveMessageFilter(keyFilter_.get());
    DestroyBrowser();
}

// The order matters: Shutdown runs while the owner is still set, since the browser may call back
// during it. Then the owner is cleared, because the browser may keep its references to Host beyond
// this point. Without a browser this does nothing, so it may be called repeatedly.
void BrowserControl::DestroyBrowser() {
    if (!host_) return;
    host_->Shutdown();
    host_->script.reset();
    host_->owner = nullptr;
    host_.Reset();
}

bool BrowserControl::TranslateKey(const MSG& msg) {
    // Covers the whole range of keyboard messages; others are turned away before any COM call.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    if (!host_ || !host_->active) return false;
    HWND inner = GetBrowserWindow();
    // Only keys for the browser's window or one inside it are offered, so that other controls of
    // the same window keep theirs.
    if (!inner || (msg.hwnd != inner && !IsChild(inner, msg.hwnd))) return false;
    // TranslateAccelerator takes a pointer to a MSG it may change, and `msg` is const. S_OK means
    // that the browser used up the key.
    MSG copy = msg;
    return host_->active->TranslateAccelerator(&copy) == S_OK;
}

void BrowserControl::SetAutoNavigation(bool on) {
    autoNavigation_ = on;
    // Turning this on late loads the home page at once, unless a navigation has already succeeded;
    // that page is not to be replaced. Before the browser exists nothing happens here, as
    // CreateBrowser checks the flag itself.
    if (on && IsCreated() && !homePage_.empty() && !navigated_) Navigate(homePage_);
}

const wchar_t* BrowserControl::GetClass() const { return L"WebBrowser"; }
bool BrowserControl::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"WebBrowser") || Control::IsClass(name); }

// The values are only stored. The class id is used when the browser is created, so a later change
// leaves an existing browser as it is.
AttrResult BrowserControl::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    bool b = false;
    if (EqualsNoCase(name, L"clsid")) {
        if (FAILED(CLSIDFromString(value.c_str(), &clsid_))) return error = L"bad class id \"" + value + L"\"", AttrResult::Failed;
        return AttrResult::Done;
    }
    if (EqualsNoCase(name, L"homepage")) return homePage_ = value, AttrResult::Done;
    if (EqualsNoCase(name, L"autonavi") || EqualsNoCase(name, L"delaycreate")) {
        if (!ParseBool(value, b)) return error = L"bad flag \"" + value + L"\"", AttrResult::Failed;
        (EqualsNoCase(name, L"autonavi") ? autoNavigation_ : delayCreate_) = b;
        return AttrResult::Done;
    }
    return Control::ApplyAttribute(name, value, error);
}

// Host exists a little before its browser, so both are checked.
bool BrowserControl::IsCreated() const { return host_ && host_->browser; }
IWebBrowser2* BrowserControl::GetWebBrowser2() const { return host_ ? host_->browser.Get() : nullptr; }
IDispatch* BrowserControl::EventSink() const { return host_ ? static_cast<IDispatch*>(host_.Get()) : nullptr; }
IDocHostUIHandler* BrowserControl::HostUIHandler() const {
    return host_ ? static_cast<IDocHostUIHandler*>(host_.Get()) : nullptr;
}

// A script object set from outside comes first. Otherwise one is made on first use and kept in
// Host, so its pointer is no longer good after DestroyBrowser. Null when there is neither a set
// object nor a Host.
IPageScript* BrowserControl::PageScript() {
    if (pageScript_) return pageScript_;
    if (!host_) return nullptr;
    if (!host_->script) host_->script = std::make_unique<DocumentScript>(*this);
    return host_->script.get();
}

// Just the pointer is kept: the caller owns the object and must keep it alive while it is set.
// Null brings back the built-in one.
void BrowserControl::SetPageScript(IPageScript* script) { pageScript_ = script; }

// Asks the object for its window each time, so a window that is not there yet, or no longer, gives
// null.
HWND BrowserControl::GetBrowserWindow() const {
    if (!host_ || !host_->object) return nullptr;
    ComPtr<IOleWindow> window;
    HWND hwnd = nullptr;
    if (SUCCEEDED(host_->object.As(&window))) window->GetWindow(&hwnd);
    return hwnd;
}

void BrowserControl::OnAttached() {
    // With delayed creation the browser is made by the first Navigate or by a direct call of
    // CreateBrowser.
    if (!host_ && !delayCreate_) CreateBrowser();
}

// Needs a window handle and returns false without one. A second call makes no second browser and
// reports whether the first is there.
bool BrowserControl::CreateBrowser() {
    if (host_) return host_->browser != nullptr;
    HWND hwnd = window_ ? window_->GetHWND() : nullptr;
    if (!hwnd) return false;
    // The filter follows the control to another window, and a repeated try in the same window does
    // not register it twice.
    if (filterWindow_ != window_) {
        if (filterWindow_) filterWindow_->RemoveMessageFilter(keyFilter_.get());
        window_->AddMessageFilter(keyFilter_.get());
        filterWindow_ = window_;
    }
    *host_.ReleaseAndGetAddressOf() = new Host(this);  // adopts its first reference
    // Any failure below leaves no half-made browser, so a later Navigate tries again.
    auto fail = [this](const wchar_t* what, HRESULT hr) {
        DebugLog(L"[QnUi] web browser: %s 0x%08lx\n", what, static_cast<unsigned long>(hr));
        DestroyBrowser();
        return false;
    };
    HRESULT hr = CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(host_->object.GetAddressOf()));
    if (FAILED(hr)) return fail(L"CoCreateInstance failed", hr);
    // The site must be set before activation, as the browser asks it for the parent window and the
    // rectangle during DoVerb.
    host_->object->SetClientSite(static_cast<IOleClientSite*>(host_.Get()));
    RECT r = pos_;
    hr = host_->object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(host_.Get()), 0, hwnd, &r);
    // Not fatal: the object can still give IWebBrowser2, so creation goes on.
    if (FAILED(hr)) DebugLog(L"[QnUi] web browser: in-place activation failed 0x%08lx\n", static_cast<unsigned long>(hr));
    hr = host_->object.As(&host_->browser);
    if (FAILED(hr)) return fail(L"no IWebBrowser2", hr);
    ComPtr<IConnectionPointContainer> container;
    // If Advise fails the point is dropped, so that Shutdown does not call Unadvise with a cookie
    // it never received. A browser without events is still usable and is kept.
    if (SUCCEEDED(host_->object.As(&container)) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &host_->point)) &&
        FAILED(host_->point->Advise(static_cast<IDispatch*>(host_.Get()), &host_->cookie)))
        host_->point.Reset();
    if (!host_->point) DebugLog(L"[QnUi] web browser: event sink not connected\n");
    // Position and visibility may have changed before the browser existed, so both are applied
    // now.
    UpdateRect();
    if (HWND inner = GetBrowserWindow()) ::ShowWindow(inner, IsShown() ? SW_SHOWNA : SW_HIDE);
    // Comes last, so the event sink is connected before the first page loads. IsCreated is true by
    // now, so Navigate does not come back here.
    if (autoNavigation_ && !homePage_.empty()) Navigate(homePage_);
    return true;
}

void BrowserControl::UpdateRect() {
    if (!host_ || !host_->object) return;
    ComPtr<IOleInPlaceObject> inPlace;
    // The same rectangle serves as position and clip, so the browser fills the control and nothing
    // is cut off.
    if (SUCCEEDED(host_->object.As(&inPlace))) inPlace->SetObjectRects(&pos_, &pos_);
}

void BrowserControl::SetPos(const RECT& pos) {
    // The base class goes first, because UpdateRect reads pos_.
    Control::SetPos(pos);
    UpdateRect();
}

void BrowserControl::OnShownChanged(bool shown) {
    // The browser has a window of its own, which has to be shown and hidden along with the
    // control. SW_SHOWNA shows it without taking the activation.
    if (HWND inner = GetBrowserWindow()) ::ShowWindow(inner, shown ? SW_SHOWNA : SW_HIDE);
}

// Creates the browser when needed, so it also serves after delayed creation or an earlier failure.
// True means that the browser accepted the request; trouble in loading the page is reported later
// through NavigateError.
bool BrowserControl::Navigate(const std::wstring& url) {
    if (!IsCreated() && !CreateBrowser()) return false;
    const UniqueBstr address(url.c_str());
    // One empty variant stands for the flags, target frame, post data and headers, all of them
    // optional.
    UniqueVariant empty;
    HRESULT hr = host_->browser->Navigate(address.Get(), empty.Get(), empty.Get(), empty.Get(), empty.Get());
    if (SUCCEEDED(hr)) navigated_ = true;
    if (FAILED(hr)) DebugLog(L"[QnUi] web browser: Navigate failed 0x%08lx\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

// Nothing to paint: the browser draws in its own window.
void BrowserControl::PaintContent(Canvas&) {}

}  // namespace QnUi
