// [WebBrowser] hosts the system web browser control in place, created as soon as the
// control has a window. The program overrides WebBrowserEventHandler to see page events
// and answer the host callbacks; what it does not override gets the default answer.
#pragma once

#include <QnUi/Control.h>

#include <exdisp.h>
#include <memory>
#include <mshtmhst.h>
#include <ole2.h>
#include <wrl/client.h>

namespace QnUi {

class QNUI_API WebBrowserEventHandler {
public:
    virtual ~WebBrowserEventHandler() = default;
    virtual void DocumentComplete(IDispatch* window, const wchar_t* url);
    virtual void NavigateError(IDispatch* window, const wchar_t* url, const wchar_t* frame, long status,
                               VARIANT_BOOL* cancel);
    virtual void NewWindow(IDispatch** window, VARIANT_BOOL* cancel, DWORD flags, const wchar_t* context,
                           const wchar_t* url);
    virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info);             // default: leaves it, S_OK
    virtual HRESULT GetExternal(IDispatch** external);            // default: none, E_NOTIMPL
    virtual HRESULT ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* object);  // S_FALSE
    virtual HRESULT GetDropTarget(IDropTarget* dropTarget, IDropTarget** replacement);           // E_NOTIMPL
};

// Runs script text in the page's window. The browser's own runner goes through the
// document; tests put a recorder here, since the control cannot load documents under Wine.
class IPageScript {
public:
    virtual HRESULT Execute(const wchar_t* script, const wchar_t* language) = 0;

protected:
    ~IPageScript() = default;
};

class QNUI_API BrowserControl : public Control {
public:
    BrowserControl();
    ~BrowserControl() override;
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) override;
    void SetPos(const RECT& pos) override;
    void OnShownChanged(bool shown) override;
    void OnAttached() override;

    void SetEventHandler(WebBrowserEventHandler* handler) { handler_ = handler; }
    WebBrowserEventHandler* GetEventHandler() const { return handler_; }
    // May be switched at any time: switched on once the browser exists and has not been
    // navigated yet, it goes to the home page at once.
    void SetAutoNavigation(bool on);
    bool GetAutoNavigation() const { return autoNavigation_; }
    // Creates the browser first when it is not there yet (a failed creation is tried again).
    bool Navigate(const std::wstring& url);
    IWebBrowser2* GetWebBrowser2() const;  // no added reference; null if not created
    bool IsCreated() const;
    HWND GetBrowserWindow() const;  // the in-place window of the control, if active

    // The browser's side of the page bridge, reachable without a document: the event sink
    // the browser calls (DWebBrowserEvents2), the host's UI handler and the script runner.
    IDispatch* EventSink() const;
    IDocHostUIHandler* HostUIHandler() const;
    IPageScript* PageScript();
    void SetPageScript(IPageScript* script);  // null restores the browser's own

    // Keyboard messages for the page go to the browser's active object first (the window's
    // message filter calls this); true when the page took the key.
    bool TranslateKey(const MSG& msg);

    struct Host;

protected:
    void PaintContent(Canvas& canvas) override;

private:
    struct KeyFilter;
    bool CreateBrowser();
    void DestroyBrowser();
    void UpdateRect();
    WebBrowserEventHandler* handler_ = nullptr;
    WebBrowserEventHandler defaultHandler_;
    Microsoft::WRL::ComPtr<Host> host_;
    IPageScript* pageScript_ = nullptr;
    CLSID clsid_;
    std::wstring homePage_;
    bool autoNavigation_ = false;
    bool delayCreate_ = false;
    bool navigated_ = false;
    std::unique_ptr<KeyFilter> keyFilter_;
    Window* filterWindow_ = nullptr;
};

}  // namespace QnUi
