// window.external as a COM object and the browser host callbacks of the bridge's handler.
#include <gtest/gtest.h>

#include "BridgeFakes.h"
#include "BuildSettings.h"
#include "client/bridge/WebInvokeHandle.h"

namespace {

// Keeps only the id and the variant type of each call, in order, so a test can compare the whole
// history with one vector. Nothing recorded owns a string, which lets a test free its BSTR before
// it looks at the calls.
class CountingCallback final : public IJsCallback {
public:
    std::vector<std::pair<DISPID, VARTYPE>> calls;  // VT_ILLEGAL: no argument
    void HandleJsCallback(DISPID id, const VARIANT* argument) override {
        // A missing argument gets a type no real argument carries, so it stays distinct from an
        // argument of type VT_EMPTY.
        calls.push_back({id, argument ? V_VT(argument) : static_cast<VARTYPE>(VT_ILLEGAL)});
    }
    // One name is all lower case and the other mixed, so a lookup that folded case would be
    // noticed.
    void FillDispatchIds(DispatchIdTable& table) override { table = {{L"one", 1}, {L"Two", 2}}; }
};

TEST(WindowExternalTest, NameTableOfTheBridge) {
    RecordingAgent agent;
    RecordingBridgeWindow window(nullptr, &agent);
    RunnerOnlyPageHost page;
    WebInvokeHandle bridge(window, page, std::make_unique<RecordingSound>(), L"C:\\");
    DispatchIdTable table;
    bridge.FillDispatchIds(table);
    // The whole table is compared, so an added, lost or renumbered entry fails. The ids run from
    // 100 to 112 without 105, and only the last name is not all lower case.
    DispatchIdTable expected{{L"jsnotifychangeline", 100}, {L"jsnotifyspeedup", 101},  {L"jsnotifystopspeed", 102},
                             {L"jsnotifydebugoutput", 103}, {L"jsnotifycopyqq", 104},   {L"jsnotifymessagebox", 106},
                             {L"jsnotifycppplaytimeoutsound", 107}, {L"jsnotifyspeedupvip", 108},
                             {L"jsnotifystopspeedvip", 109}, {L"jsnotifyopenshop", 110}, {L"jsnotifyexiturl", 111},
                             {L"VARFrameInterval", 112}};
    EXPECT_EQ(table, expected);
}

TEST(WindowExternalTest, DispatchObject) {
    CountingCallback callback;
    // The object counts its own references and starts with one, which belongs to the test. It is
    // therefore given up through Release at the end and never deleted.
    auto* external = new WindowExternalImpl(callback);
    // Lookups: exact case, first name only.
    struct Case {
        const wchar_t* name;
        HRESULT result;
        DISPID id;
    } cases[] = {{L"one", S_OK, 1}, {L"Two", S_OK, 2}, {L"two", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
                 {L"ONE", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}, {L"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
    for (const Case& c : cases) {
        // The second name is valid in each case, so the result can only come from the first one:
        // an unknown first name fails the call even though "Two" exists.
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name), const_cast<LPOLESTR>(L"Two")};
        // The start values are no ids of the table, so an unknown name has to overwrite ids[0]
        // with DISPID_UNKNOWN to pass.
        DISPID ids[2] = {123, 456};
        EXPECT_EQ(external->GetIDsOfNames(IID_NULL, names, 2, 0, ids), c.result) << c.name;
        EXPECT_EQ(ids[0], c.id) << c.name;
    }
    UINT count = 9;
    EXPECT_EQ(external->GetTypeInfoCount(&count), E_NOTIMPL);
    // A pointer that is not null at the start shows that the method clears it itself, even though
    // it fails. The same trick is used below for QueryInterface and GetDropTarget.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(external->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(info, nullptr);

    // Interfaces and references.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(external->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(external->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(external->QueryInterface(IID_IOleObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // There are three references by now: the one from construction and one for each successful
    // QueryInterface. The refused request added none, so the releases return 2 and then 1.
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(dispatch->Release(), 1u);

    // A call: the first element of the array, or none; success, never a result. A read of a
    // known name says it is there and runs nothing; anything else is not a member.
    VARIANT args[2];
    // COM passes arguments in reverse order, so element 0 is the last argument of a script call.
    // The two elements differ in type, so the recorded VT_BSTR proves which one was handed on.
    V_VT(&args[0]) = VT_BSTR;
    V_BSTR(&args[0]) = SysAllocString(L"x");
    V_VT(&args[1]) = VT_I4;
    V_I4(&args[1]) = 3;
    DISPPARAMS two{args, nullptr, 2, 0}, none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(external->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &two, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(V_VT(&result), VT_EMPTY);
    // Id 77 is not in the table. The result must stay VT_EMPTY, so a script cannot mistake the
    // answer for a value.
    EXPECT_EQ(external->Invoke(77, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(V_VT(&result), VT_EMPTY);
    EXPECT_EQ(external->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(V_VT(&result), VT_BOOL);
    EXPECT_EQ(V_BOOL(&result), VARIANT_TRUE);
    EXPECT_EQ(external->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // With both flags set the call counts as a method call and reaches the callback, unlike the
    // plain read above. A null DISPPARAMS is taken as no argument.
    EXPECT_EQ(external->Invoke(2, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    SysFreeString(V_BSTR(&args[0]));
    // Of the five Invoke calls only the first and the last ran the callback; the two reads and the
    // write left no trace.
    std::vector<std::pair<DISPID, VARTYPE>> expected{{1, VT_BSTR}, {2, VT_ILLEGAL}};
    EXPECT_EQ(callback.calls, expected);

    // Once detached (the bridge is gone), calls reach nobody.
    external->Detach();
    // A detached object still reports success, so a script that calls late sees no error; the
    // count below stays at 2.
    EXPECT_EQ(external->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(callback.calls.size(), 2u);
    EXPECT_EQ(external->Release(), 0u);
}

TEST(WindowExternalTest, HostCallbacks) {
    RecordingAgent agent;
    RecordingBridgeWindow window(nullptr, &agent);
    RunnerOnlyPageHost page;
    page.topUrl = BuildSettings::PageBaseUrlW;  // commands would act, were the bridge there
    auto bridge = std::make_unique<WebInvokeHandle>(window, page, std::make_unique<RecordingSound>(), L"C:\\");
    // The handler is reached through the bridge, so it is used only before bridge.reset() below.
    CWebEventHandlerImpl* handler = bridge->GetEventHandler();

    DOCHOSTUIINFO info{};
    info.cbSize = sizeof(info);
    // The flag set here must survive, which shows that the handler adds its flags to those
    // present. The double click setting, in contrast, is replaced.
    info.dwFlags = DOCHOSTUIFLAG_DIALOG;
    info.dwDoubleClick = DOCHOSTUIDBLCLK_SHOWCODE;
    EXPECT_EQ(handler->GetHostInfo(&info), S_OK);
    // 20 bytes is the structure with 4-byte pointers: three 4-byte fields and two pointers.
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO));
    EXPECT_EQ(info.dwDoubleClick, static_cast<DWORD>(DOCHOSTUIDBLCLK_DEFAULT));

    // S_OK tells the browser that the host has dealt with the menu, so it shows none of its own.
    EXPECT_EQ(handler->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
    IDropTarget* drop = reinterpret_cast<IDropTarget*>(1);
    EXPECT_EQ(handler->GetDropTarget(nullptr, &drop), S_OK);
    EXPECT_EQ(drop, nullptr);
    VARIANT_BOOL cancel = VARIANT_TRUE;
    handler->NewWindow(nullptr, &cancel, 0, L"", L"http://other/");
    EXPECT_EQ(cancel, VARIANT_FALSE);

    // The external object: the same one with one more reference each time; it outlives the
    // bridge when the browser still holds it, and then reaches nobody.
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    ASSERT_EQ(handler->GetExternal(&first), S_OK);
    ASSERT_EQ(handler->GetExternal(&second), S_OK);
    EXPECT_EQ(first, second);
    // Three references exist before this: the bridge's own and one from each GetExternal. The
    // bridge and first hold the two that remain.
    EXPECT_EQ(second->Release(), 2u);
    bridge.reset();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // 101 is jsnotifyspeedup in the name table. The call succeeds but the agent hears nothing, and
    // the next Release returns 0 because the bridge gave up its reference when it was destroyed.
    EXPECT_EQ(first->Invoke(101, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_EQ(first->Release(), 0u);
}

// A layout without the browser control has no page: no host of either kind, so nothing can
// navigate or reach a page that is not there.
TEST(PageHostTest, NoBrowserControlNoHost) {
    EXPECT_EQ(CreatePageHost(nullptr), nullptr);
    EXPECT_EQ(CreateBrowserPageHost(nullptr), nullptr);
}

// An address is own only if the base stands at its very start, letter for letter. The base inside
// a path or query, the base less its last character and a scheme in capitals are all refused.
TEST(OwnPageTest, PrefixOfThePageBaseOnly) {
    const std::string base = BuildSettings::PageBaseUrl;
    struct Case {
        std::string url;
        bool own;
    } cases[] = {{base, true},
                 {base + "newClientIndex.html?channel=x", true},
                 {"http://evil.example/" + base, false},
                 {"http://evil.example/?u=" + base, false},
                 {base.substr(0, base.size() - 1), false},
                 {"HTTP" + base.substr(4), false},
                 {"", false},
                 {"about:blank", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsOwnPageUrl(c.url), c.own) << c.url;
        // The wide overload must agree with the narrow one. Widening character by character is
        // enough because these addresses are plain ASCII.
        EXPECT_EQ(IsOwnPageUrl(std::wstring(c.url.begin(), c.url.end())), c.own) << c.url;
    }
}

}  // namespace
