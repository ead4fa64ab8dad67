// The bridge's answers to the browser's host callbacks: page events go to the listener,
// window.external is the bridge's object, the page gets no context menu and no drop target.
#pragma once

#include <QnUi/WebBrowser.h>

#include <wrl/client.h>

#include "client/bridge/IJsCallback.h"
#include "client/bridge/WindowExternalImpl.h"

class CWebEventHandlerImpl final : public QnUi::WebBrowserEventHandler {
public:
    // Takes over the one reference of `external` (the event handler's).
    CWebEventHandlerImpl(WindowExternalImpl* external, IDocumentListener& listener);
    ~CWebEventHandlerImpl() override;

    void DocumentComplete(IDispatch* window, const wchar_t* url) override;
    void NavigateError(IDispatch* window, const wchar_t* url, const wchar_t* frame, long status,
                       VARIANT_BOOL* cancel) override;
    // New windows are allowed (cancel false).
    void NewWindow(IDispatch** window, VARIANT_BOOL* cancel, DWORD flags, const wchar_t* context,
                   const wchar_t* url) override;
    // Adds DOCHOSTUIFLAG_NO3DBORDER and DOCHOSTUIFLAG_SCROLL_NO, size 20, default double click.
    HRESULT GetHostInfo(DOCHOSTUIINFO* info) override;
    HRESULT GetExternal(IDispatch** external) override;  // one more reference
    HRESULT ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* object) override;  // S_OK
    HRESULT GetDropTarget(IDropTarget* dropTarget, IDropTarget** replacement) override;            // S_OK, none

    WindowExternalImpl* External() const { return external_.Get(); }

private:
    Microsoft::WRL::ComPtr<WindowExternalImpl> external_;
    IDocumentListener& listener_;
};
