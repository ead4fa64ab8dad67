// The object the page sees as window.external: a plain dispatch object whose names come
// from the bridge's table and whose calls go to the bridge.
#pragma once

#include "client/bridge/IJsCallback.h"

class WindowExternalImpl final : public IDispatch {
public:
    // Starts with one reference (the creator's). Fills its name table through
    // `callback.FillDispatchIds` once, here. `callback` must outlive every call.
    explicit WindowExternalImpl(IJsCallback& callback);
    WindowExternalImpl(const WindowExternalImpl&) = delete;
    WindowExternalImpl& operator=(const WindowExternalImpl&) = delete;

    // IUnknown: IUnknown and IDispatch only.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch. No type information. A name lookup answers the first name only;
    // unknown names give DISP_E_UNKNOWNNAME. A method call hands the identifier and the
    // first element of the argument array (none if absent) to the bridge and succeeds,
    // returning nothing to the script. A property read of a known name returns true and
    // runs nothing; anything else is DISP_E_MEMBERNOTFOUND.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    const DispatchIdTable& Names() const { return names_; }
    // The bridge is going away: later calls (the browser may still hold the object) do nothing.
    void Detach() { callback_ = nullptr; }

private:
    ~WindowExternalImpl() = default;
    bool KnowsId(DISPID id) const;
    volatile LONG refs_ = 1;
    IJsCallback* callback_;
    DispatchIdTable names_;
};
