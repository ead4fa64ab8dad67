/*
 * Answers a script engine's late-bound access to one object. GetIDsOfNames turns a name into an
 * identifier from names_; the engine hands that identifier to Invoke, which forwards a call to the
 * bridge or answers a read itself. The object deletes itself with its last reference, so it must
 * live on the heap.
 */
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
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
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
    // Preset because one name is resolved: with count 3 and a known first name, ids[1] and ids[2]
    // stay DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    auto it = names[0] ? names_.find(names[0]) : names_.end();
    if (it == names_.end()) return DISP_E_UNKNOWNNAME;
    ids[0] = it->second;
    return S_OK;
}

STDMETHODIMP WindowExternalImpl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                        EXCEPINFO*, UINT*) {
    // Tested as a bit, so a call flagged as method and property get together (1 | 2 = 3) still
    // runs as a call.
    if (flags & DISPATCH_METHOD) {
        // Automation stores arguments last to first, so for f(a, b) element 0 is b.
        const VARIANT* argument = (params && params->cArgs > 0 && params->rgvarg) ? &params->rgvarg[0] : nullptr;
        if (callback_) callback_->HandleJsCallback(id, argument);
        return S_OK;
    }
    // A page tests for a command with a read ("if (window.external.x)"): the answer is that
    // the name is there, and nothing runs.
    if (flags == DISPATCH_PROPERTYGET && KnowsId(id)) {
        if (result) {
            VariantInit(result);
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = VARIANT_TRUE;
        }
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

bool WindowExternalImpl::KnowsId(DISPID id) const {
    for (const auto& entry : names_)
        if (entry.second == id) return true;
    return false;
}
