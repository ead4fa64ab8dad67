/*
 * Hands the browser's callbacks on to the bridge: page events go to `listener_`, which is held by
 * reference and must outlive this object, while script gets the object in `external_`. A null
 * address reaches the listener as an empty string.
 */
#include "client/bridge/CWebEventHandlerImpl.h"

CWebEventHandlerImpl::CWebEventHandlerImpl(WindowExternalImpl* external, IDocumentListener& listener)
    : listener_(listener) {
    // Adopts the reference (mingw-w64's ComPtr::Attach would add one).
    *external_.ReleaseAndGetAddressOf() = external;
}

CWebEventHandlerImpl::~CWebEventHandlerImpl() = default;

void CWebEventHandlerImpl::DocumentComplete(IDispatch*, const wchar_t* url) { listener_.OnDocumentComplete(url ? url : L""); }

void CWebEventHandlerImpl::NavigateError(IDispatch*, const wchar_t* url, const wchar_t*, long, VARIANT_BOOL*) {
    listener_.OnNavigateError(url ? url : L"");
}

void CWebEventHandlerImpl::NewWindow(IDispatch**, VARIANT_BOOL* cancel, DWORD, const wchar_t*, const wchar_t*) {
    if (cancel) *cancel = VARIANT_FALSE;
}

HRESULT CWebEventHandlerImpl::GetHostInfo(DOCHOSTUIINFO* info) {
    if (!info) return E_POINTER;
    // Added with OR, so flags already set in `info` are kept.
    info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    info->cbSize = 20;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
}

HRESULT CWebEventHandlerImpl::GetExternal(IDispatch** external) {
    if (!external) return E_POINTER;
    *external = external_.Get();
    // The caller gets a reference of its own to release, so the one in `external_` stays valid.
    if (*external) (*external)->AddRef();
    return *external ? S_OK : E_NOTIMPL;
}

// S_OK tells the browser that the host dealt with the menu, so it shows none.
HRESULT CWebEventHandlerImpl::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_OK; }

HRESULT CWebEventHandlerImpl::GetDropTarget(IDropTarget*, IDropTarget** replacement) {
    if (replacement) *replacement = nullptr;
    return S_OK;
}
