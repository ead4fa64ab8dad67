#include "client/bridge/WindowExternalImpl.h"

WindowExternalImpl::WindowExternalImpl(IJsCallback& callback) : callback_(&callback) { callback.FillDispatchIds(names_); }

STDMETHODIMP WindowExternalImpl::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) WindowExternalImpl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) WindowExternalImpl::Release() {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

STDMETHODIMP WindowExternalImpl::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

STDMETHODIMP WindowExternalImpl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP WindowExternalImpl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    auto it = names[0] ? names_.find(names[0]) : names_.end();
    if (it == names_.end()) return DISP_E_UNKNOWNNAME;
    ids[0] = it->second;
    return S_OK;
}

STDMETHODIMP WindowExternalImpl::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    const VARIANT* argument = (params && params->cArgs > 0 && params->rgvarg) ? &params->rgvarg[0] : nullptr;
    if (callback_) callback_->HandleJsCallback(id, argument);
    return S_OK;
}
