/*
 * Runs JScript through the Active Scripting interfaces, without a browser, and lets the host call
 * into it. Start creates the engine, gives it a ScriptSite and defines window, plus
 * window.external when the host supplies an object; Load and Execute then parse text, while Call
 * and ReadGlobal reach script members by dotted name through IDispatch. Script errors come back
 * through the site, which stores them in the lastError it shares with Impl. Close cuts the link
 * between site and Impl, so a site that the engine still holds cannot reach a destroyed runner.
 */
#include <QnUi/PageScript.h>

#include <activscp.h>
#include <wrl/client.h>

#include "common/ComOwners.h"
#include "common/DebugLog.h"

using Microsoft::WRL::ComPtr;

namespace QnUi {

namespace {

// {f414c260-6ac0-11cf-b6d1-00aa00bbbb58}
const CLSID JScriptClsid = {0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};

const wchar_t ExternalItem[] = L"external";

// The page's global object is its window; window.external is the host's object.
const wchar_t Prologue[] = L"var window = this;";
const wchar_t ExternalPrologue[] = L"window.external = external;";

bool SameTextNoCase(const wchar_t* a, const wchar_t* b) { return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

// The Text case allocates a BSTR that belongs to out, so the caller has to clear the variant. The
// length is passed along, so embedded null characters survive.
void ToVariant(const ScriptValue& value, VARIANT& out) {
    VariantInit(&out);
    switch (value.kind) {
    case ScriptValue::Kind::Empty: break;
    case ScriptValue::Kind::Int: V_VT(&out) = VT_I4; V_I4(&out) = value.intValue; break;
    case ScriptValue::Kind::Double: V_VT(&out) = VT_R8; V_R8(&out) = value.doubleValue; break;
    // VARIANT_TRUE is -1, not 1, so the bool cannot simply be assigned.
    case ScriptValue::Kind::Bool: V_VT(&out) = VT_BOOL; V_BOOL(&out) = value.boolValue ? VARIANT_TRUE : VARIANT_FALSE; break;
    case ScriptValue::Kind::Text:
        V_VT(&out) = VT_BSTR;
        V_BSTR(&out) = SysAllocStringLen(value.text.data(), static_cast<UINT>(value.text.size()));
        break;
    }
}

// Copies the value out, so the variant can be cleared afterwards. A null BSTR counts as empty
// text; objects, null and other types not listed become a default ScriptValue.
ScriptValue FromVariant(const VARIANT& v) {
    switch (V_VT(&v)) {
    case VT_I4: return ScriptValue::Int(V_I4(&v));
    case VT_I2: return ScriptValue::Int(V_I2(&v));
    case VT_INT: return ScriptValue::Int(V_INT(&v));
    case VT_R8: return ScriptValue::Double(V_R8(&v));
    case VT_R4: return ScriptValue::Double(V_R4(&v));
    case VT_BOOL: return ScriptValue::Bool(V_BOOL(&v) != VARIANT_FALSE);
    case VT_BSTR: return ScriptValue::Text(V_BSTR(&v) ? std::wstring(V_BSTR(&v), SysStringLen(V_BSTR(&v))) : L"");
    default: return {};
    }
}

std::wstring DescribeException(const EXCEPINFO& info) {
    std::wstring text = info.bstrDescription ? info.bstrDescription : L"";
    // scode and wCode are alternatives in EXCEPINFO: wCode is used when scode is 0.
    wchar_t code[32];
    wsprintfW(code, L" (0x%08lx)", static_cast<unsigned long>(info.scode ? info.scode : info.wCode));
    return text + code;
}

}  // namespace

// The engine's site: hands out the host's object and collects script errors.
class ScriptSite final : public IActiveScriptSite {
public:
    explicit ScriptSite(PageScriptRunner::Impl& owner) : owner_(&owner) {}
    // The engine may keep its reference to the site after the runner has let go. With a null
    // owner_, GetItemInfo finds nothing and OnScriptError does nothing.
    void Detach() { owner_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == __uuidof(IActiveScriptSite)) {
            *out = static_cast<IActiveScriptSite*>(this);
            // The pointer handed out carries its own reference, which the caller releases.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) override;
    STDMETHODIMP GetDocVersionString(BSTR* version) override {
        if (version) *version = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
    STDMETHODIMP OnScriptError(IActiveScriptError* error) override;
    STDMETHODIMP OnEnterScript() override { return S_OK; }
    STDMETHODIMP OnLeaveScript() override { return S_OK; }

private:
    ~ScriptSite() = default;
    // Starts at 1 for the reference that Impl::site holds; Close gives it back. The private
    // destructor leaves Release as the way to destroy a site.
    volatile LONG refs_ = 1;
    PageScriptRunner::Impl* owner_;
};

struct PageScriptRunner::Impl {
    ComPtr<IActiveScript> engine;
    ComPtr<IActiveScriptParse> parser;
    ComPtr<IDispatch> external;
    ScriptSite* site = nullptr;
    std::wstring lastError;

    void Fail(const std::wstring& text) {
        lastError = text;
        DebugLog(L"[QnUi] page script: %s\n", text.c_str());
    }

    // Runs the text as well as parsing it. lastError is cleared first, because an error raised
    // meanwhile arrives through OnScriptError before ParseScriptText returns.
    HRESULT Parse(const wchar_t* text, const wchar_t* sourceName) {
        ExceptionInfo info;
        lastError.clear();
        HRESULT hr =
            parser->ParseScriptText(text, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, info.Put());
        // The site's message has line and column, so this more general one is written only when
        // the site reported nothing.
        if (FAILED(hr) && lastError.empty()) {
            wchar_t code[64];
            wsprintfW(code, L"%s: failed 0x%08lx", sourceName, static_cast<unsigned long>(hr));
            const BSTR description = info.Get().bstrDescription;
            Fail(description ? std::wstring(code) + L" " + description : code);
        }
        return hr;
    }

    // Walks "a.b.c" from the global object; `leaf` gets the last name.
    HRESULT Resolve(const std::wstring& dotted, ComPtr<IDispatch>& holder, std::wstring& leaf) {
        // For "window.external.foo" the prefix is dropped, external is fetched from the global
        // object and becomes the holder, and foo is the leaf. A name without dots has the global
        // object as its holder. holder and leaf are set only on success, and the leaf itself is
        // not looked up here.
        ComPtr<IDispatch> current;
        HRESULT hr = engine->GetScriptDispatch(nullptr, &current);
        if (FAILED(hr) || !current) return FAILED(hr) ? hr : E_FAIL;
        std::wstring rest = dotted;
        if (rest.rfind(L"window.", 0) == 0) rest.erase(0, 7);
        size_t dot;
        while ((dot = rest.find(L'.')) != std::wstring::npos) {
            std::wstring part = rest.substr(0, dot);
            rest.erase(0, dot + 1);
            UniqueVariant value;
            hr = GetProperty(current.Get(), part, *value.Put());
            if (FAILED(hr)) return hr;
            // An intermediate name must give a non-null object, or there is nothing to look up the
            // next part on.
            if (V_VT(value.Get()) != VT_DISPATCH || !V_DISPATCH(value.Get())) return DISP_E_TYPEMISMATCH;
            // The ComPtr takes its own reference, so the object outlives the variant, which ends
            // with this pass of the loop.
            current = V_DISPATCH(value.Get());
        }
        holder = current;
        leaf = rest;
        return S_OK;
    }

    // GetIDsOfNames takes non-const strings, hence the cast.
    static HRESULT IdOf(IDispatch* object, const std::wstring& name, DISPID& id) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
        return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    }

    HRESULT GetProperty(IDispatch* object, const std::wstring& name, VARIANT& out) {
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = IdOf(object, name, id);
        if (FAILED(hr)) return hr;
        DISPPARAMS none{};
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
    }
};

// Answers the engine's question about the item that Start added by name. Other names are unknown,
// and so is this one when there is no host object.
STDMETHODIMP ScriptSite::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** info) {
    if (item) *item = nullptr;
    if (info) *info = nullptr;
    if (!owner_ || !name || wcscmp(name, ExternalItem) != 0 || !owner_->external) return TYPE_E_ELEMENTNOTFOUND;
    // No type information is offered; a request that includes it fails as a whole, even if it asks
    // for the object too.
    if (mask & SCRIPTINFO_ITYPEINFO) return TYPE_E_ELEMENTNOTFOUND;
    if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
        *item = owner_->external.Get();
        (*item)->AddRef();
    }
    return S_OK;
}

// Called by the engine while script runs, that is, inside Parse or Call, which then find lastError
// filled and leave it alone. S_OK tells the engine that the error has been dealt with.
STDMETHODIMP ScriptSite::OnScriptError(IActiveScriptError* error) {
    if (!owner_ || !error) return S_OK;
    ExceptionInfo info;
    error->GetExceptionInfo(info.Put());
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    error->GetSourcePosition(&context, &line, &column);
    wchar_t where[48];
    wsprintfW(where, L"line %lu, column %ld: ", line + 1, column + 1);
    owner_->Fail(where + DescribeException(info.Get()));
    return S_OK;
}

PageScriptRunner::PageScriptRunner() : impl_(std::make_unique<Impl>()) {}

PageScriptRunner::~PageScriptRunner() { Close(); }

bool PageScriptRunner::IsStarted() const { return impl_->engine != nullptr; }
const std::wstring& PageScriptRunner::LastError() const { return impl_->lastError; }

// Starting again first closes the running engine, so its globals are lost. On failure the runner
// is left not started, and LastError() gives the reason.
bool PageScriptRunner::Start(IDispatch* external) {
    Close();
    Impl& d = *impl_;
    d.lastError.clear();
    HRESULT hr = CoCreateInstance(JScriptClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IActiveScript),
                                  reinterpret_cast<void**>(d.engine.GetAddressOf()));
    wchar_t text[96];
    if (FAILED(hr)) {
        wsprintfW(text, L"no script engine 0x%08lx", static_cast<unsigned long>(hr));
        d.Fail(text);
        d.engine.Reset();
        return false;
    }
    hr = d.engine.As(&d.parser);
    if (FAILED(hr)) {
        wsprintfW(text, L"no script parser 0x%08lx", static_cast<unsigned long>(hr));
        d.Fail(text);
        d.engine.Reset();
        return false;
    }
    // Stored before the engine is set up, because GetItemInfo reads it when the engine asks for
    // the named item.
    d.external = external;
    d.site = new ScriptSite(d);
    hr = d.engine->SetScriptSite(d.site);
    // The steps run in order and each is skipped once one has failed, so hr keeps the first error.
    if (SUCCEEDED(hr)) hr = d.parser->InitNew();
    if (SUCCEEDED(hr) && external) hr = d.engine->AddNamedItem(ExternalItem, SCRIPTITEM_ISVISIBLE);
    if (SUCCEEDED(hr)) hr = d.engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    if (FAILED(hr)) {
        wsprintfW(text, L"script engine set-up failed 0x%08lx", static_cast<unsigned long>(hr));
        d.Fail(text);
        Close();
        return false;
    }
    // The second prologue uses the name external, which exists only if AddNamedItem ran, so it is
    // left out when there is no host object.
    if (FAILED(d.Parse(Prologue, L"prologue")) || (external && FAILED(d.Parse(ExternalPrologue, L"prologue")))) {
        // The site is still attached while Close() shuts the engine down, so the reason is copied
        // first and put back afterwards, whatever gets reported in between.
        std::wstring reason = d.lastError;
        Close();
        d.lastError = reason;
        return false;
    }
    return true;
}

// Can be called repeatedly or before Start, since each part is tested or reset while empty.
// lastError is kept, so the reason for a failed Start can still be read.
void PageScriptRunner::Close() {
    Impl& d = *impl_;
    // The engine is closed while the site and the host object still exist; they are let go after
    // it.
    if (d.engine) d.engine->Close();
    d.parser.Reset();
    d.engine.Reset();
    d.external.Reset();
    if (d.site) {
        d.site->Detach();
        d.site->Release();
        d.site = nullptr;
    }
}

bool PageScriptRunner::Load(const std::wstring& scriptText, const std::wstring& sourceName) {
    if (!impl_->engine) {
        impl_->Fail(L"not started");
        return false;
    }
    return SUCCEEDED(impl_->Parse(scriptText.c_str(), sourceName.c_str()));
}

HRESULT PageScriptRunner::Execute(const wchar_t* script, const wchar_t* language) {
    if (!impl_->engine) return E_UNEXPECTED;
    if (!script) return E_POINTER;
    // A null or empty language means JScript. The comparison ignores case, so "JavaScript" passes,
    // while "vbscript" gives E_INVALIDARG.
    if (language && *language && !SameTextNoCase(language, L"javascript") && !SameTextNoCase(language, L"jscript")) {
        impl_->Fail(std::wstring(L"language not supported: ") + language);
        return E_INVALIDARG;
    }
    return impl_->Parse(script, L"script");
}

// Calls a function by dotted name, such as "a.b.f", with a as a member of the global object.
// result is written only on success and may be null if the value is not wanted.
HRESULT PageScriptRunner::Call(const std::wstring& name, const std::vector<ScriptValue>& arguments, ScriptValue* result) {
    Impl& d = *impl_;
    if (!d.engine) return E_UNEXPECTED;
    d.lastError.clear();
    ComPtr<IDispatch> holder;
    std::wstring leaf;
    HRESULT hr = d.Resolve(name, holder, leaf);
    DISPID id = DISPID_UNKNOWN;
    if (SUCCEEDED(hr)) hr = Impl::IdOf(holder.Get(), leaf, id);
    if (FAILED(hr)) {
        wchar_t code[32];
        wsprintfW(code, L" (0x%08lx)", static_cast<unsigned long>(hr));
        d.Fail(L"no function " + name + code);
        return hr;
    }
    VariantArray args(arguments.size());
    // IDispatch takes arguments last first: for f(1, 2, 3), args[0] holds 3 and args[2] holds 1.
    for (size_t i = 0; i < arguments.size(); ++i) ToVariant(arguments[arguments.size() - 1 - i], args[i]);  // reversed
    DISPPARAMS params{args.Data(), nullptr, static_cast<UINT>(args.Size()), 0};
    UniqueVariant out;
    ExceptionInfo info;
    hr = holder->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, out.Put(), info.Put(), nullptr);
    if (FAILED(hr)) {
        // Keeps a message that OnScriptError has already stored during the call.
        if (d.lastError.empty()) d.Fail(name + L": " + DescribeException(info.Get()));
        return hr;
    }
    if (result) *result = FromVariant(*out.Get());
    return S_OK;
}

// Gives a value as text. False, with value unchanged, if the name cannot be resolved, is undefined
// in the script, or has no text form.
bool PageScriptRunner::ReadGlobal(const std::wstring& name, std::wstring& value) {
    Impl& d = *impl_;
    if (!d.engine) return false;
    ComPtr<IDispatch> holder;
    std::wstring leaf;
    if (FAILED(d.Resolve(name, holder, leaf))) return false;
    UniqueVariant raw;
    // JScript's undefined arrives as VT_EMPTY, which would otherwise convert to an empty string
    // and look like a real value.
    if (FAILED(d.GetProperty(holder.Get(), leaf, *raw.Put())) || V_VT(raw.Get()) == VT_EMPTY) return false;
    UniqueVariant text;
    // VARIANT_ALPHABOOL turns a true value into "True" instead of "-1".
    if (FAILED(VariantChangeType(text.Put(), raw.Get(), VARIANT_ALPHABOOL, VT_BSTR))) return false;
    const BSTR converted = V_BSTR(text.Get());
    value.assign(converted ? converted : L"", converted ? SysStringLen(converted) : 0);
    return true;
}

}  // namespace QnUi
