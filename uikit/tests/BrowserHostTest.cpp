// What the kit's browser host does on its own: keys for the page go to the browser's
// active object, a failed creation is tried again, auto-navigation switches at any time,
// and NewWindow2 reaches the handler like NewWindow3.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <exdispid.h>

using namespace QnUi;

namespace {

// Stands in for the object the browser makes active: records the keys it is offered and
// takes Tab only.
class ActiveObject final : public IOleInPlaceActiveObject {
public:
    std::vector<UINT> offered;
    LONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IOleInPlaceActiveObject && riid != IID_IOleWindow)
            return *out = nullptr, E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
    STDMETHODIMP GetWindow(HWND* h) override { return *h = nullptr, E_FAIL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override {
        offered.push_back(msg->message);
        return msg->wParam == VK_TAB ? S_OK : S_FALSE;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
};

class Handler : public WebBrowserEventHandler {
public:
    std::vector<std::wstring> failed;
    int newWindows = 0;
    void NavigateError(IDispatch*, const wchar_t* url, const wchar_t*, long, VARIANT_BOOL*) override { failed.push_back(url); }
    void NewWindow(IDispatch**, VARIANT_BOOL* cancel, DWORD, const wchar_t*, const wchar_t*) override {
        ++newWindows;
        if (cancel) *cancel = VARIANT_FALSE;
    }
};

class BrowserHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override {
        if (window.GetHWND()) DestroyWindow(window.GetHWND());
        OleUninitialize();
    }
    BrowserControl* Open(const wchar_t* layout) {
        EXPECT_TRUE(window.Open(layout, 150, 150)) << std::string(window.error.begin(), window.error.end());
        auto* ie = static_cast<BrowserControl*>(window.FindControl(std::wstring(L"ie")));
        if (ie) ie->SetEventHandler(&handler);
        return ie;
    }
    TestWindow window;
    Handler handler;
};

TEST_F(BrowserHost, KeysForThePageGoToTheActiveObject) {
    BrowserControl* ie = Open(L"browser.xml");
    ASSERT_TRUE(ie && ie->IsCreated());
    HWND inner = ie->GetBrowserWindow();
    ASSERT_TRUE(inner);
    ActiveObject active;
    IOleInPlaceFrame* frame = nullptr;
    ASSERT_EQ(S_OK, ie->HostUIHandler()->QueryInterface(IID_IOleInPlaceFrame, reinterpret_cast<void**>(&frame)));
    ASSERT_EQ(S_OK, frame->SetActiveObject(&active, L"page"));  // as the browser does on activation

    struct Case {
        UINT message;
        WPARAM key;
        HWND target;
        bool offered, swallowed;
    } cases[] = {
        {WM_KEYDOWN, VK_TAB, inner, true, true},          {WM_KEYDOWN, 'A', inner, true, false},
        {WM_CHAR, 'a', inner, true, false},               {WM_KEYUP, VK_TAB, inner, true, true},
        {WM_SYSKEYDOWN, VK_F4, inner, true, false},       {WM_MOUSEMOVE, 0, inner, false, false},
        {WM_KEYDOWN, VK_TAB, window.GetHWND(), false, false},
    };
    for (const Case& c : cases) {
        active.offered.clear();
        MSG msg{c.target, c.message, c.key, 0, GetTickCount(), {}};
        EXPECT_EQ(window.PreTranslateMessage(msg), c.swallowed) << c.message << " " << c.key;
        EXPECT_EQ(!active.offered.empty(), c.offered) << c.message << " " << c.key;
    }
    // No active object (the page lost the focus): keys take their usual way.
    frame->SetActiveObject(nullptr, nullptr);
    active.offered.clear();
    MSG tab{inner, WM_KEYDOWN, VK_TAB, 0, GetTickCount(), {}};
    EXPECT_FALSE(window.PreTranslateMessage(tab));
    EXPECT_TRUE(active.offered.empty());
    frame->Release();
    EXPECT_EQ(active.refs, 1);  // the host gave back its reference
}

TEST_F(BrowserHost, AFailedCreationIsTriedAgainAndAutoNavigationSwitchesAnyTime) {
    BrowserControl* ie = Open(L"browser_retry.xml");
    ASSERT_TRUE(ie);
    EXPECT_FALSE(ie->IsCreated());  // no such class
    EXPECT_FALSE(ie->Navigate(L"http://127.0.0.1:9/first"));
    EXPECT_FALSE(ie->IsCreated());
    ASSERT_TRUE(ie->SetAttribute(L"clsid", L"{8856F961-340A-11D0-A96B-00C04FD705A2}"));
    // Switched on after creation failed: nothing to navigate yet.
    ie->SetAutoNavigation(true);
    EXPECT_TRUE(ie->GetAutoNavigation());
    ie->SetAutoNavigation(false);
    ASSERT_TRUE(ie->Navigate(L"http://127.0.0.1:9/second"));  // created now, on demand
    EXPECT_TRUE(ie->IsCreated());
    ASSERT_TRUE(PumpUntil([&] { return !handler.failed.empty(); }, 15000));
    EXPECT_NE(handler.failed[0].find(L"/second"), std::wstring::npos);
    for (const std::wstring& url : handler.failed) EXPECT_EQ(url.find(L"/home"), std::wstring::npos);
}

TEST_F(BrowserHost, AutoNavigationSwitchedOnLaterGoesHomeOnlyIfNothingWasNavigated) {
    // Created at once, never navigated: switching on goes home at once.
    BrowserControl* ie = Open(L"browser.xml");
    ASSERT_TRUE(ie && ie->IsCreated());
    ASSERT_TRUE(ie->SetAttribute(L"homepage", L"http://127.0.0.1:9/home"));
    ie->SetAutoNavigation(true);
    ASSERT_TRUE(PumpUntil([&] { return !handler.failed.empty(); }, 15000));
    EXPECT_NE(handler.failed[0].find(L"/home"), std::wstring::npos);
    // Off and on again after that navigation: no second trip home.
    ie->SetAutoNavigation(false);
    handler.failed.clear();
    ie->SetAutoNavigation(true);
    PumpFor(1000);
    EXPECT_TRUE(handler.failed.empty());
}

TEST_F(BrowserHost, AutoNavigationOnBeforeTheFirstNavigationGoesHomeAtOnce) {
    BrowserControl* ie = Open(L"browser_retry.xml");
    ASSERT_TRUE(ie);
    ASSERT_TRUE(ie->SetAttribute(L"clsid", L"{8856F961-340A-11D0-A96B-00C04FD705A2}"));
    ASSERT_FALSE(ie->IsCreated());
    // Creation happens on the next navigation; with auto-navigation on it goes home.
    ie->SetAutoNavigation(true);
    ASSERT_FALSE(ie->IsCreated());
    ie->Navigate(L"http://127.0.0.1:9/other");
    ASSERT_TRUE(PumpUntil([&] { return handler.failed.size() >= 2; }, 15000));
    bool home = false;
    for (const std::wstring& url : handler.failed) home |= url.find(L"/home") != std::wstring::npos;
    EXPECT_TRUE(home);
}

TEST_F(BrowserHost, NewWindow2ReachesTheHandler) {
    BrowserControl* ie = Open(L"browser.xml");
    ASSERT_TRUE(ie && ie->EventSink());
    IDispatch* opened = nullptr;
    VARIANT_BOOL cancel = VARIANT_TRUE;
    VARIANT args[2];
    V_VT(&args[1]) = VT_DISPATCH | VT_BYREF;
    V_DISPATCHREF(&args[1]) = &opened;
    V_VT(&args[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[0]) = &cancel;
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(S_OK, ie->EventSink()->Invoke(DISPID_NEWWINDOW2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    EXPECT_EQ(handler.newWindows, 1);
    EXPECT_EQ(cancel, VARIANT_FALSE);
}

}  // namespace
