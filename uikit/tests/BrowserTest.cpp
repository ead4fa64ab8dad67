// The web browser control as far as Wine's browser goes (creation, in-place activation,
// event sink, navigation errors) and the seam that lets a page bridge be tested without
// a document: the event sink, the host UI handler and the script runner.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <exdispid.h>

using namespace QnUi;

namespace {

// Stands in for the object a page sees as window.external. Release only counts and never deletes,
// because the object is a member of Handler and lives as long as the fixture.
class External final : public IDispatch {
public:
    // Starts at 1 for the owning Handler; references handed out come on top of that.
    LONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        // The comma expression clears the out pointer before returning the error, as COM requires
        // of a failed QueryInterface.
        if (riid != IID_IUnknown && riid != IID_IDispatch) return *out = nullptr, E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
};

// Records the events it receives and answers the host UI calls with results that differ from what
// the host gives without a handler, so a test can tell whether the handler was asked.
class Handler : public WebBrowserEventHandler {
public:
    External external;
    std::vector<std::wstring> completed, failed;
    std::vector<long> statuses;
    bool newWindow = false;
    void DocumentComplete(IDispatch*, const wchar_t* url) override { completed.push_back(url); }
    void NavigateError(IDispatch*, const wchar_t* url, const wchar_t*, long status, VARIANT_BOOL*) override {
        failed.push_back(url);
        statuses.push_back(status);
    }
    // Writes VARIANT_FALSE, the opposite of what the test puts in cancel beforehand, so the change
    // proves the by-reference argument came through.
    void NewWindow(IDispatch**, VARIANT_BOOL* cancel, DWORD, const wchar_t*, const wchar_t*) override {
        newWindow = true;
        *cancel = VARIANT_FALSE;
    }
    HRESULT GetHostInfo(DOCHOSTUIINFO* info) override {
        info->cbSize = 20;
        // Adds to the flags already present instead of replacing them; the test starts from zero
        // and expects exactly these two.
        info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    HRESULT GetExternal(IDispatch** out) override {
        // The caller receives its own reference and has to release it.
        external.AddRef();
        *out = &external;
        return S_OK;
    }
    HRESULT ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
    HRESULT GetDropTarget(IDropTarget*, IDropTarget** out) override {
        *out = nullptr;
        return S_OK;
    }
};

// A script runner that runs nothing: it keeps each call as "language:script" and reports success,
// so bridge calls can be checked without a document.
class Recorder final : public IPageScript {
public:
    std::vector<std::wstring> scripts;
    HRESULT Execute(const wchar_t* script, const wchar_t* language) override {
        scripts.push_back(std::wstring(language) + L":" + script);
        return S_OK;
    }
};

class Browser : public ::testing::Test {
protected:
    // OLE has to be initialised before the window opens, because the layout creates the browser
    // control. The handler is attached only after that, so it sees nothing of what happens during
    // creation.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(window.Open(L"browser.xml", 150, 150)) << std::string(window.error.begin(), window.error.end());
        ie = static_cast<BrowserControl*>(window.FindControl(std::wstring(L"ie")));
        ASSERT_TRUE(ie);
        ie->SetEventHandler(&handler);
    }
    // The window goes first, so that the browser hosted in it is torn down while OLE is still
    // initialised.
    void TearDown() override {
        DestroyWindow(window.GetHWND());
        OleUninitialize();
    }
    TestWindow window;
    BrowserControl* ie = nullptr;
    Handler handler;
};

TEST_F(Browser, IsCreatedAtOnceAndActiveInPlace) {
    ASSERT_TRUE(ie->IsCreated());
    ASSERT_TRUE(ie->GetWebBrowser2());
    HWND inner = ie->GetBrowserWindow();
    ASSERT_TRUE(inner);
    // GA_ROOT climbs the chain of parents, so this holds however many windows the browser puts
    // between its own and the top one.
    EXPECT_EQ(window.GetHWND(), GetAncestor(inner, GA_ROOT));
    EXPECT_TRUE(IsWindowVisible(inner));
    ie->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(inner));
    ie->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(inner));
    window.GetRoot()->SetVisible(false);  // a hidden ancestor hides it too
    EXPECT_FALSE(IsWindowVisible(inner));
    window.GetRoot()->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(inner));
    // Read after the hiding and showing above, so it also shows that the layout position survived
    // them: 20 to 300, a height of 280.
    RECT pos = ie->GetPos();
    EXPECT_EQ(20, pos.top);
    EXPECT_EQ(300, pos.bottom);
}

TEST_F(Browser, ReportsANavigationErrorThroughItsEventSink) {
    // Nothing listens on port 9 of the loopback; under Wine every navigation fails anyway.
    ASSERT_TRUE(ie->Navigate(L"http://127.0.0.1:9/page"));
    // The event arrives only while this thread pumps messages, hence the wait of up to 15 seconds.
    // It is an ASSERT because the checks below index the first element.
    ASSERT_TRUE(PumpUntil([&] { return !handler.failed.empty(); }, 15000)) << "no navigation error";
    EXPECT_NE(std::wstring::npos, handler.failed[0].find(L"127.0.0.1:9"));
    // The handler pushes URL and status together, so the same index belongs to the same event.
    // Failure HRESULTs have the top bit set and are negative as a long.
    EXPECT_LT(handler.statuses[0], 0);  // an HRESULT-style failure status
}

// Calls the sink directly with hand-built arguments, as the browser would, so no page has to load.
TEST_F(Browser, TheEventSinkDeliversDocumentCompleteAndNewWindow) {
    IDispatch* sink = ie->EventSink();
    ASSERT_TRUE(sink);
    // DocumentComplete(pDisp, URL), arguments in reverse order, URL by reference.
    VARIANT url;
    // This variant owns the string and is cleared below; args[0] only points at it and must not be
    // cleared as well.
    VariantInit(&url);
    V_VT(&url) = VT_BSTR;
    V_BSTR(&url) = SysAllocString(L"http://127.0.0.1:8080/index.html");
    VARIANT args[2];
    V_VT(&args[0]) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&args[0]) = &url;
    V_VT(&args[1]) = VT_DISPATCH;
    V_DISPATCH(&args[1]) = nullptr;
    DISPPARAMS params = {args, nullptr, 2, 0};
    EXPECT_EQ(S_OK, sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, handler.completed.size());
    EXPECT_EQ(L"http://127.0.0.1:8080/index.html", handler.completed[0]);
    VariantClear(&url);

    IDispatch* opened = nullptr;
    VARIANT_BOOL cancel = VARIANT_TRUE;
    // NewWindow3 has five parameters, stored last first: parameter i, counted from 0, sits at nw[4
    // - i]. The cancel flag is parameter 1 and so lands in nw[3], and the new window's dispatch
    // pointer is in nw[4].
    VARIANT nw[5];
    V_VT(&nw[4]) = VT_DISPATCH | VT_BYREF;
    V_DISPATCHREF(&nw[4]) = &opened;
    V_VT(&nw[3]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&nw[3]) = &cancel;
    V_VT(&nw[2]) = VT_I4;
    V_I4(&nw[2]) = 0;
    // A null BSTR counts as an empty string, so nothing needs freeing here.
    V_VT(&nw[1]) = VT_BSTR;
    V_BSTR(&nw[1]) = nullptr;
    V_VT(&nw[0]) = VT_BSTR;
    V_BSTR(&nw[0]) = nullptr;
    DISPPARAMS nwParams = {nw, nullptr, 5, 0};
    sink->Invoke(DISPID_NEWWINDOW3, IID_NULL, 0, DISPATCH_METHOD, &nwParams, nullptr, nullptr, nullptr);
    EXPECT_TRUE(handler.newWindow);
    EXPECT_EQ(VARIANT_FALSE, cancel);
}

TEST_F(Browser, TheHostUIHandlerAsksTheEventHandler) {
    IDocHostUIHandler* ui = ie->HostUIHandler();
    ASSERT_TRUE(ui);
    IDispatch* external = nullptr;
    ASSERT_EQ(S_OK, ui->GetExternal(&external));
    EXPECT_EQ(&handler.external, external);
    // Gives back the reference that the handler's GetExternal added.
    external->Release();
    DOCHOSTUIINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_EQ(S_OK, ui->GetHostInfo(&info));
    EXPECT_EQ(20u, info.cbSize);
    EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO), info.dwFlags);
    EXPECT_EQ(S_OK, ui->ShowContextMenu(CONTEXT_MENU_DEFAULT, nullptr, nullptr, nullptr));
    // Starts as a non-null dummy, so that finding null afterwards proves the handler's answer was
    // written. It must never be dereferenced.
    IDropTarget* drop = reinterpret_cast<IDropTarget*>(1);
    EXPECT_EQ(S_OK, ui->GetDropTarget(nullptr, &drop));
    EXPECT_EQ(nullptr, drop);
    // Callbacks the handler does not see keep the defaults.
    EXPECT_EQ(S_FALSE, ui->ShowUI(0, nullptr, nullptr, nullptr, nullptr));
    // S_FALSE tells the browser that the host did not handle the call, so it goes on with its own
    // behaviour.
    EXPECT_EQ(S_FALSE, ui->TranslateAccelerator(nullptr, nullptr, 0));

    // The same ui pointer must notice that the handler is gone: ShowContextMenu returned S_OK
    // above and now falls back to S_FALSE, and GetExternal has to clear the dummy pointer even
    // though it fails.
    ie->SetEventHandler(nullptr);
    external = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(E_NOTIMPL, ui->GetExternal(&external));
    EXPECT_EQ(nullptr, external);
    EXPECT_EQ(S_FALSE, ui->ShowContextMenu(CONTEXT_MENU_DEFAULT, nullptr, nullptr, nullptr));
}

// Walks from the browser object to its client site and on to the UI handler, the way the browser
// itself finds its host. Each step returns a counted reference, released at the end.
TEST_F(Browser, TheBrowserItselfIsTheClientSitesObject) {
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, ie->GetWebBrowser2()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)));
    IOleClientSite* site = nullptr;
    ASSERT_EQ(S_OK, object->GetClientSite(&site));
    IDocHostUIHandler* ui = nullptr;
    ASSERT_EQ(S_OK, site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui)));
    EXPECT_EQ(ie->HostUIHandler(), ui);
    ui->Release();
    site->Release();
    object->Release();
}

TEST_F(Browser, ScriptsGoThroughTheReplaceableRunner) {
    ASSERT_TRUE(ie->PageScript());
    // No document can load here, so the browser's own runner has no window to run in.
    ie->Navigate(L"about:blank");
    PumpFor(200);
    // Failure is the expected result: it must come back as an HRESULT, not as a crash or a false
    // success.
    EXPECT_TRUE(FAILED(ie->PageScript()->Execute(L"window.cppnotifyspeedfinish()", L"javascript")));
    Recorder recorder;
    ie->SetPageScript(&recorder);
    EXPECT_EQ(S_OK, ie->PageScript()->Execute(L"window.cppnotifychangeline(2)", L"javascript"));
    ASSERT_EQ(1u, recorder.scripts.size());
    EXPECT_EQ(L"javascript:window.cppnotifychangeline(2)", recorder.scripts[0]);
    // Recorder is a local, so it has to be detached before it goes out of scope. Passing null must
    // leave some other runner, or none, in its place.
    ie->SetPageScript(nullptr);
    EXPECT_NE(static_cast<IPageScript*>(&recorder), ie->PageScript());
}

}  // namespace
