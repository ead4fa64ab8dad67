// The page-script runner with Wine's JScript engine: a page script calls the host's object
// with every kind of argument, the host calls the page's functions, errors are results.
#include <QnUi/PageScript.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/DebugOutputCapture.h"

using namespace QnUi;

namespace {

// A host object with a fixed name table that records every call it gets.
class RecordingExternal final : public IDispatch {
public:
    // Invoke builds one of these for each call, and types and texts grow in the same loop, so
    // index i in both vectors is the same argument.
    struct Call {
        DISPID id;
        WORD flags;
        std::vector<VARTYPE> types;    // in the order of the argument array (reversed)
        std::vector<std::wstring> texts;  // each argument converted to text
    };
    // The lookup is exact and case-sensitive. A call to ping gets an answer from Invoke, while
    // take is only recorded and leaves its result as the caller passed it.
    std::map<std::wstring, DISPID> names{{L"ping", 1}, {L"take", 2}};
    std::vector<Call> calls;
    // Every first name asked for goes in here, found or not, so a test can tell a failed lookup
    // from a lookup that never happened.
    std::vector<std::wstring> lookups;
    // The object is a member of the fixture and belongs to it. The count starts at 1 and Release
    // only decrements, so reaching zero deletes nothing.
    LONG refs = 1;

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        // The comma expression clears the out pointer before returning the error, as COM callers
        // expect from a refused interface.
        if (riid != IID_IUnknown && riid != IID_IDispatch) return *out = nullptr, E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Only the first name is resolved. On failure all count ids are set to DISPID_UNKNOWN; on
    // success only ids[0] is written, so named arguments are not supported.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* n, UINT count, LCID, DISPID* ids) override {
        lookups.push_back(n[0]);
        auto it = names.find(n[0]);
        if (it == names.end()) {
            for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = it->second;
        return S_OK;
    }
    // Records the call first and then answers it. The return value is S_OK for every id, so an
    // unknown member can be refused only in GetIDsOfNames.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*, UINT*) override {
        Call c{id, flags, {}, {}};
        // DISPPARAMS holds the last argument first, and that order is kept: take(1, 'b', 0.5) is
        // recorded as VT_R8, VT_BSTR, VT_I4. A null p counts as no arguments.
        for (UINT i = 0; p && i < p->cArgs; ++i) {
            c.types.push_back(V_VT(&p->rgvarg[i]));
            VARIANT text;
            VariantInit(&text);
            // VARIANT_ALPHABOOL turns a boolean into a word, "True", instead of "-1". The
            // conversion writes to a separate variant, so the caller's argument is untouched, and
            // a failed one adds "?" to keep texts as long as types.
            if (SUCCEEDED(VariantChangeType(&text, &p->rgvarg[i], VARIANT_ALPHABOOL, VT_BSTR)))
                c.texts.push_back(V_BSTR(&text));
            else
                c.texts.push_back(L"?");
            // The wstring already has its own copy of the characters, so the BSTR can be freed
            // here.
            VariantClear(&text);
        }
        calls.push_back(c);
        // The result pointer is null when the caller wants no value, so it is tested before the
        // write.
        if (result && id == 1) {
            V_VT(result) = VT_I4;
            V_I4(result) = 41;
        }
        return S_OK;
    }
};

// The runner is declared after external and is therefore destroyed first, so the host object
// outlives the runner that was started with it.
class PageScriptTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override {
        // Members are destroyed only after TearDown returns. Closing the runner here lets it
        // finish while COM is still initialised on this thread.
        runner.Close();
        CoUninitialize();
    }
    RecordingExternal external;
    PageScriptRunner runner;
};

TEST_F(PageScriptTest, ScriptCallsTheHostObjectWithEachArgumentType) {
    ASSERT_TRUE(runner.Start(&external)) << std::string(runner.LastError().begin(), runner.LastError().end());
    struct Case {
        const wchar_t* script;
        std::vector<VARTYPE> types;  // argument array order: last argument first
        std::vector<std::wstring> texts;
    } cases[] = {
        {L"window.external.take(3)", {VT_I4}, {L"3"}},
        {L"external.take(-7)", {VT_I4}, {L"-7"}},
        {L"window.external.take('text 中文')", {VT_BSTR}, {L"text 中文"}},
        {L"window.external.take(2.5)", {VT_R8}, {L"2.5"}},
        {L"window.external.take(true)", {VT_BOOL}, {L"True"}},
        {L"window.external.take()", {}, {}},
        {L"window.external.take(1, 'b', 0.5)", {VT_R8, VT_BSTR, VT_I4}, {L"0.5", L"b", L"1"}},
    };
    // The record is emptied before each script, so a size of 1 means that this script made exactly
    // one call.
    for (const Case& c : cases) {
        external.calls.clear();
        ASSERT_TRUE(SUCCEEDED(runner.Execute(c.script, L"javascript"))) << "script " << c.script;
        ASSERT_EQ(external.calls.size(), 1u) << "script " << c.script;
        EXPECT_EQ(external.calls[0].id, 2);
        // A bit test, since an engine may combine DISPATCH_METHOD with DISPATCH_PROPERTYGET when a
        // call can also yield a value.
        EXPECT_TRUE(external.calls[0].flags & DISPATCH_METHOD);
        EXPECT_EQ(external.calls[0].types, c.types) << "script " << c.script;
        EXPECT_EQ(external.calls[0].texts, c.texts) << "script " << c.script;
    }
}

TEST_F(PageScriptTest, HostCallsPageFunctionsWithArgumentsAndReadsTheirRecord) {
    ASSERT_TRUE(runner.Start(&external));
    // Each function appends to seen, so one string shows which functions ran, in what order and
    // with which arguments. Two are assigned to window and one is a plain global; the calls below
    // reach them with and without the "window." prefix.
    ASSERT_TRUE(runner.Load(L"var seen = '';\n"
                            L"window.cppnotifyline = function (n) { seen += 'line:' + n + ':' + typeof n + ';'; };\n"
                            L"window.cppnotifymac = function (a, b, c) { seen += 'mac:' + a + ',' + b + ',' + c + ';'; };\n"
                            L"function cppnotifynone() { seen += 'none;'; return window.external.ping(); }\n",
                            L"page.js"));
    ScriptValue result;
    EXPECT_EQ(runner.Call(L"window.cppnotifyline", {ScriptValue::Int(3)}), S_OK);
    EXPECT_EQ(runner.Call(L"cppnotifymac", {ScriptValue::Text(L"1.2.3.4"), ScriptValue::Text(L"aa-bb"),
                                            ScriptValue::Double(1.5)}),
              S_OK);
    // The value makes a round trip: the page function calls ping on the host object, Invoke
    // answers 41, and the function returns it to the host.
    EXPECT_EQ(runner.Call(L"window.cppnotifynone", {}, &result), S_OK);
    EXPECT_EQ(result.kind, ScriptValue::Kind::Int);
    EXPECT_EQ(result.intValue, 41);
    EXPECT_TRUE(SUCCEEDED(runner.Execute(L"window.cppnotifyline(12)", L"javascript")));
    std::wstring seen;
    ASSERT_TRUE(runner.ReadGlobal(L"seen", seen));
    EXPECT_EQ(seen, L"line:3:number;mac:1.2.3.4,aa-bb,1.5;none;line:12:number;");
    // Only cppnotifynone calls back into the host, so a single ping is expected after all four
    // calls.
    ASSERT_EQ(external.calls.size(), 1u);
    EXPECT_EQ(external.calls[0].id, 1);
}

TEST_F(PageScriptTest, UnknownHostNameIsAScriptExceptionThePageCanCatch) {
    ASSERT_TRUE(runner.Start(&external));
    ASSERT_TRUE(runner.Load(L"var caught = 'no';\n"
                            L"try { window.external.nosuchcommand(1); } catch (e) { caught = 'yes ' + e.number; }\n"));
    std::wstring caught;
    ASSERT_TRUE(runner.ReadGlobal(L"caught", caught));
    // rfind with position 0 is a starts-with test. The error number after "yes " is left open.
    EXPECT_EQ(caught.rfind(L"yes ", 0), 0u) << std::string(caught.begin(), caught.end());
    // The name fails in GetIDsOfNames, before Invoke could be reached, yet lookups still holds it.
    EXPECT_TRUE(external.calls.empty());
    EXPECT_EQ(external.lookups.back(), L"nosuchcommand");
}

TEST_F(PageScriptTest, ErrorsAreResultsAndLogLines) {
    DebugOutputCapture capture;
    ASSERT_TRUE(runner.Start(&external));
    // A syntax error, a thrown exception, an unknown host name and an undefined variable: one
    // fails on parsing, the others while running.
    struct Case {
        const wchar_t* script;
    } cases[] = {{L"function broken( {"}, {L"throw new Error('boom');"}, {L"external.nosuch(1);"}, {L"undefinedName.x = 1;"}};
    for (const Case& c : cases) {
        // Lines of the previous script are dropped, so the log line found below must come from
        // this one.
        capture.Clear();
        EXPECT_FALSE(runner.Load(c.script)) << "script " << c.script;
        EXPECT_FALSE(runner.LastError().empty()) << "script " << c.script;
        bool logged = false;
        for (const std::string& line : capture.Lines()) logged |= line.rfind("[QnUi] page script: ", 0) == 0;
        EXPECT_TRUE(logged) << "script " << c.script;
    }
    // The runner still works after errors, and keeps what loaded before them.
    EXPECT_TRUE(runner.Load(L"var ok = 1;"));
    EXPECT_FALSE(SUCCEEDED(runner.Call(L"window.nosuchfunction", {})));
    EXPECT_FALSE(runner.LastError().empty());
    // Another script language is refused before anything runs, which is why ok still reads 1 below
    // and not 2.
    EXPECT_EQ(runner.Execute(L"ok = 2", L"vbscript"), E_INVALIDARG);
    std::wstring ok;
    ASSERT_TRUE(runner.ReadGlobal(L"ok", ok));
    EXPECT_EQ(ok, L"1");
    EXPECT_FALSE(runner.ReadGlobal(L"neverdefined", ok));
}

// Calls before Start fail with a result and do no lasting harm: the same runner can be started
// afterwards and then works.
TEST_F(PageScriptTest, WithoutStartNothingRuns) {
    EXPECT_FALSE(runner.IsStarted());
    EXPECT_FALSE(runner.Load(L"var a = 1;"));
    EXPECT_EQ(runner.Execute(L"a = 2", L"javascript"), E_UNEXPECTED);
    EXPECT_EQ(runner.Call(L"f", {}), E_UNEXPECTED);
    ASSERT_TRUE(runner.Start(nullptr));  // no host object: the page has no external
    std::wstring type;
    ASSERT_TRUE(runner.Load(L"var t = typeof window.external;"));
    ASSERT_TRUE(runner.ReadGlobal(L"t", type));
    EXPECT_EQ(type, L"undefined");
}

}  // namespace
