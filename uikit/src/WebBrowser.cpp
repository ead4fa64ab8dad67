#include <QnUi/WebBrowser.h>
#include <QnUi/Window.h>

#include "Attr.h"

#include <exdispid.h>
#include <mshtml.h>

#include "common/DebugLog.h"

namespace QnUi {

namespace {

const CLSID WebBrowserClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// The value of an event argument, which the browser may pass by reference.
const VARIANT* Deref(const VARIANT& v) {
    return (V_VT(&v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(&v)) ? V_VARIANTREF(&v) : &v;
}

const wchar_t* TextOf(const VARIANT& v) {
    const VARIANT* d = Deref(v);
    if (V_VT(d) == VT_BSTR) return V_BSTR(d) ? V_BSTR(d) : L"";
    if (V_VT(d) == (VT_BSTR | VT_BYREF) && V_BSTRREF(d) && *V_BSTRREF(d)) return *V_BSTRREF(d);
    return L"";
}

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

IDispatch* DispatchOf(const VARIANT& v) {
    const VARIANT* d = Deref(v);
    return V_VT(d) == VT_DISPATCH ? V_DISPATCH(d) : nullptr;
}

// The document's window runs the script.
class DocumentScript final : public IPageScript {
public:
    explicit DocumentScript(BrowserControl& owner) : owner_(owner) {}
    HRESULT Execute(const wchar_t* script, const wchar_t* language) override {
        IWebBrowser2* browser = owner_.GetWebBrowser2();
        if (!browser) return E_FAIL;
        IDispatch* docDispatch = nullptr;
        HRESULT hr = browser->get_Document(&docDispatch);
        if (FAILED(hr) || !docDispatch) return FAILED(hr) ? hr : E_FAIL;
        IHTMLDocument2* doc = nullptr;
        hr = docDispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&doc));
        docDispatch->Release();
        if (FAILED(hr) || !doc) return FAILED(hr) ? hr : E_FAIL;
        IHTMLWindow2* window = nullptr;
        hr = doc->get_parentWindow(&window);
        doc->Release();
        if (FAILED(hr) || !window) return FAILED(hr) ? hr : E_FAIL;
        BSTR code = SysAllocString(script), lang = SysAllocString(language ? language : L"javascript");
        VARIANT result;
        VariantInit(&result);
        hr = window->execScript(code, lang, &result);
        VariantClear(&result);
        SysFreeString(code);
        SysFreeString(lang);
        window->Release();
        return hr;
    }

private:
    BrowserControl& owner_;
};

}  // namespace

void WebBrowserEventHandler::DocumentComplete(IDispatch*, const wchar_t*) {}
void WebBrowserEventHandler::NavigateError(IDispatch*, const wchar_t*, const wchar_t*, long, VARIANT_BOOL*) {}
void WebBrowserEventHandler::NewWindow(IDispatch**, VARIANT_BOOL*, DWORD, const wchar_t*, const wchar_t*) {}
HRESULT WebBrowserEventHandler::GetHostInfo(DOCHOSTUIINFO*) { return S_OK; }
HRESULT WebBrowserEventHandler::GetExternal(IDispatch** external) {
    if (external) *external = nullptr;
    return E_NOTIMPL;
}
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

    BrowserControl* owner;
    LONG refs = 1;
    IOleObject* object = nullptr;
    IWebBrowser2* browser = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    DocumentScript* script = nullptr;

    HWND HostWindow() const { return owner && owner->GetWindow() ? owner->GetWindow()->GetHWND() : nullptr; }
    WebBrowserEventHandler* Handler() const {
        return owner ? (owner->handler_ ? owner->handler_ : &owner->defaultHandler_) : nullptr;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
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
        LONG n = InterlockedDecrement(&refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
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
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            AddRef();
        }
        if (doc) *doc = nullptr;
        RECT r = owner ? owner->GetPos() : RECT{};
        if (pos) *pos = r;
        if (clip) *clip = r;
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
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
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
        return S_FALSE;
    }
    STDMETHODIMP HideUI() override { return S_OK; }
    STDMETHODIMP UpdateUI() override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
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
                VARIANT_BOOL* cancel = V_VT(&a[0]) == (VT_BOOL | VT_BYREF) ? V_BOOLREF(&a[0]) : nullptr;
                h->NavigateError(DispatchOf(a[4]), TextOf(a[3]), TextOf(a[2]), LongOf(a[1]), cancel);
            }
            return S_OK;
        case DISPID_NEWWINDOW3:
            if (n >= 5) {
                IDispatch** window = V_VT(&a[4]) == (VT_DISPATCH | VT_BYREF) ? V_DISPATCHREF(&a[4]) : nullptr;
                VARIANT_BOOL* cancel = V_VT(&a[3]) == (VT_BOOL | VT_BYREF) ? V_BOOLREF(&a[3]) : nullptr;
                h->NewWindow(window, cancel, static_cast<DWORD>(LongOf(a[2])), TextOf(a[1]), TextOf(a[0]));
            }
            return S_OK;
        default:
            return id < 0 ? DISP_E_MEMBERNOTFOUND : S_OK;
        }
    }
};

BrowserControl::BrowserControl() : clsid_(WebBrowserClsid) {}

BrowserControl::~BrowserControl() {
    if (host_) {
        if (host_->point) {
            host_->point->Unadvise(host_->cookie);
            host_->point->Release();
        }
        if (host_->browser) host_->browser->Release();
        if (host_->object) {
            IOleInPlaceObject* inPlace = nullptr;
            if (SUCCEEDED(host_->object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
                inPlace->InPlaceDeactivate();
                inPlace->Release();
            }
            host_->object->Close(OLECLOSE_NOSAVE);
            host_->object->SetClientSite(nullptr);
            host_->object->Release();
        }
        delete host_->script;
        host_->owner = nullptr;
        host_->Release();
    }
}

const wchar_t* BrowserControl::GetClass() const { return L"WebBrowser"; }
bool BrowserControl::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"WebBrowser") || Control::IsClass(name); }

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

bool BrowserControl::IsCreated() const { return host_ && host_->browser; }
IWebBrowser2* BrowserControl::GetWebBrowser2() const { return host_ ? host_->browser : nullptr; }
IDispatch* BrowserControl::EventSink() const { return host_ ? static_cast<IDispatch*>(host_) : nullptr; }
IDocHostUIHandler* BrowserControl::HostUIHandler() const { return host_ ? static_cast<IDocHostUIHandler*>(host_) : nullptr; }

IPageScript* BrowserControl::PageScript() {
    if (pageScript_) return pageScript_;
    if (!host_) return nullptr;
    if (!host_->script) host_->script = new DocumentScript(*this);
    return host_->script;
}

void BrowserControl::SetPageScript(IPageScript* script) { pageScript_ = script; }

HWND BrowserControl::GetBrowserWindow() const {
    if (!host_ || !host_->object) return nullptr;
    IOleWindow* window = nullptr;
    HWND hwnd = nullptr;
    if (SUCCEEDED(host_->object->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
        window->GetWindow(&hwnd);
        window->Release();
    }
    return hwnd;
}

void BrowserControl::OnAttached() {
    if (!host_ && !delayCreate_) CreateBrowser();
}

bool BrowserControl::CreateBrowser() {
    if (host_) return host_->browser != nullptr;
    HWND hwnd = window_ ? window_->GetHWND() : nullptr;
    if (!hwnd) return false;
    host_ = new Host(this);
    IOleObject* object = nullptr;
    HRESULT hr = CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) {
        DebugLog(L"[QnUi] web browser: CoCreateInstance failed 0x%08lx\n", static_cast<unsigned long>(hr));
        return false;
    }
    host_->object = object;
    object->SetClientSite(static_cast<IOleClientSite*>(host_));
    RECT r = pos_;
    hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(host_), 0, hwnd, &r);
    if (FAILED(hr)) DebugLog(L"[QnUi] web browser: in-place activation failed 0x%08lx\n", static_cast<unsigned long>(hr));
    if (FAILED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&host_->browser)))) {
        DebugLog(L"[QnUi] web browser: no IWebBrowser2\n");
        return false;
    }
    IConnectionPointContainer* container = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
        if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &host_->point)) &&
            FAILED(host_->point->Advise(static_cast<IDispatch*>(host_), &host_->cookie))) {
            host_->point->Release();
            host_->point = nullptr;
        }
        container->Release();
    }
    if (!host_->point) DebugLog(L"[QnUi] web browser: event sink not connected\n");
    UpdateRect();
    if (HWND inner = GetBrowserWindow()) ::ShowWindow(inner, IsShown() ? SW_SHOWNA : SW_HIDE);
    if (autoNavigation_ && !homePage_.empty()) Navigate(homePage_);
    return true;
}

void BrowserControl::UpdateRect() {
    if (!host_ || !host_->object) return;
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(host_->object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        inPlace->SetObjectRects(&pos_, &pos_);
        inPlace->Release();
    }
}

void BrowserControl::SetPos(const RECT& pos) {
    Control::SetPos(pos);
    UpdateRect();
}

void BrowserControl::OnShownChanged(bool shown) {
    if (HWND inner = GetBrowserWindow()) ::ShowWindow(inner, shown ? SW_SHOWNA : SW_HIDE);
}

bool BrowserControl::Navigate(const std::wstring& url) {
    if (!IsCreated() && !CreateBrowser()) return false;
    BSTR address = SysAllocString(url.c_str());
    VARIANT empty;
    VariantInit(&empty);
    HRESULT hr = host_->browser->Navigate(address, &empty, &empty, &empty, &empty);
    SysFreeString(address);
    if (FAILED(hr)) DebugLog(L"[QnUi] web browser: Navigate failed 0x%08lx\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

void BrowserControl::PaintContent(Canvas&) {}

}  // namespace QnUi
