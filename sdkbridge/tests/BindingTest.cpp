// Binding the vendor library on login, and what the operations pass to it.
#include "sdkbridge/tests/BridgeHarness.h"

#include "peers/vendor/VendorScript.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

using VendorScript::CallRecord;

// One expected vendor call: the entry point's number in VendorScript and its integer argument, 0
// where the call has none.
struct Expected {
    int32_t call;
    int32_t arg;
};

// The entry-point calls in the journal, without the substitute's own delivery marks.
std::vector<Expected> EntryCalls(const VendorScript::View& script) {
    std::vector<Expected> calls;
    for (const CallRecord& r : script.Calls()) {
        if (r.call == VendorScript::ResultDelivered || r.call == VendorScript::ProgressDelivered) continue;
        calls.push_back({r.call, r.arg});
    }
    return calls;
}

void ExpectCalls(const VendorScript::View& script, const std::vector<Expected>& expected) {
    const std::vector<Expected> calls = EntryCalls(script);
    // The sizes must match before the loop indexes both lists. A failed assertion leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].call, expected[i].call) << "call " << i;
        EXPECT_EQ(calls[i].arg, expected[i].arg) << "call " << i;
    }
}

// Loads the bridge with no vendor library in the process, so a test decides through the search
// path what login can find.
class BindingTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function. Without this
        // check, a test that already ran in a child process would load the bridge here again.
        if (IsSkipped() || HasFatalFailure()) return;
        script = VendorScript::View::Open();
        ASSERT_TRUE(script.IsValid());
        // A bound vendor library stays for the life of the process, so one left loaded would make
        // the binding tests meaningless.
        ASSERT_FALSE(VendorLoaded());
        ASSERT_NO_FATAL_FAILURE(LoadBridge(path));
    }

    std::wstring path = BridgePath();
    VendorScript::View script;
};

class BesideBindingTest : public BindingTest {
protected:
    // The constructor runs before SetUp, so the new path is in place when SetUp loads the bridge.
    BesideBindingTest() { path = BesideFolder() + L"\\PaceKit.dll"; }
};

TEST_F(BindingTest, OperationsBeforeLoginCallNothing) {
    PutOnSearchPath(VendorFolder().c_str());  // there to be found, yet no operation but login may bind it
    EXPECT_EQ(table.SdkSelectGame(101, 3) & 0xFF, 0);
    EXPECT_FALSE(table.SdkStart(FirstCallback, this));
    // With nothing bound, SdkStopWord returns before its wait loop, so the waiting stop comes back
    // at once too.
    table.SdkStop(true);
    table.SdkStop(false);
    EXPECT_FALSE(VendorLoaded());
    EXPECT_TRUE(script.Calls().empty());
    EXPECT_TRUE(Reports::All().empty());

    int32_t secondsLeft = 0;
    // The same search path now lets login succeed, which shows that the earlier calls failed for
    // want of a login and not of a library.
    EXPECT_TRUE(table.SdkLogin("user", &secondsLeft));
    EXPECT_TRUE(VendorLoaded());
}

TEST_F(BindingTest, LoginBindsOnceTheLibraryAppears) {
    // The -1 is a marker: when binding fails, login returns before the vendor is given the
    // pointer, so the value must survive.
    int32_t secondsLeft = -1;
    EXPECT_FALSE(table.SdkLogin("user", &secondsLeft));
    EXPECT_EQ(secondsLeft, -1);
    EXPECT_FALSE(VendorLoaded());

    PutOnSearchPath(VendorFolder().c_str());
    script->secondsLeft = 7200;
    EXPECT_TRUE(table.SdkLogin("user", &secondsLeft));
    EXPECT_EQ(secondsLeft, 7200);
    ASSERT_TRUE(VendorLoaded());
    // The full path is compared because VendorLoaded looks only at the module name and would
    // accept a copy from another folder.
    wchar_t loaded[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"interface_layer.dll"), loaded, MAX_PATH);
    EXPECT_EQ(std::wstring(loaded), VendorFolder() + L"\\interface_layer.dll");
    EXPECT_TRUE(Reports::All().empty());
}

// VendorFolder is not put on the search path here, so the load by plain name finds nothing and
// BindVendor falls back to the folder of the bridge's own module.
TEST_F(BesideBindingTest, LoginFindsTheLibraryBesideTheBridgeOffTheSearchPath) {
    int32_t secondsLeft = 0;
    EXPECT_TRUE(table.SdkLogin("user", &secondsLeft));
    EXPECT_EQ(secondsLeft, 3600);
    wchar_t loaded[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"interface_layer.dll"), loaded, MAX_PATH);
    EXPECT_EQ(std::wstring(loaded), BesideFolder() + L"\\interface_layer.dll");
}

TEST_F(BindingTest, LibraryMissingAnEntryPointIsNeverCalledAndLoginTriesAgain) {
    PutOnSearchPath(IncompleteVendorFolder().c_str());
    int32_t secondsLeft = -1;
    EXPECT_FALSE(table.SdkLogin("user", &secondsLeft));
    // The second login shows that the first failure left nothing half bound: the addresses are
    // gathered in a local table and published only when all eight are found.
    EXPECT_FALSE(table.SdkLogin("user", &secondsLeft));
    EXPECT_EQ(table.SdkSelectGame(101, 3) & 0xFF, 0);
    EXPECT_FALSE(table.SdkStart(FirstCallback, this));
    table.SdkStop(true);
    EXPECT_TRUE(script.Calls().empty());
    EXPECT_EQ(secondsLeft, -1);
    EXPECT_FALSE(VendorLoaded()) << "an incomplete library is let go";

    // This replaces the incomplete folder instead of adding to it, so the next login finds the
    // whole library.
    PutOnSearchPath(VendorFolder().c_str());
    EXPECT_TRUE(table.SdkLogin("user", &secondsLeft));
    EXPECT_EQ(secondsLeft, 3600);
}

TEST_F(BindingTest, EveryLoginSetsChannelAndVersionBeforeTheTicket) {
    PutOnSearchPath(VendorFolder().c_str());
    const char identification[] = "账号甲-0042";  // code page 936 bytes, handed on untouched
    int32_t secondsLeft = 0;

    script->secondsLeft = 500;
    EXPECT_TRUE(table.SdkLogin(identification, &secondsLeft));
    EXPECT_EQ(secondsLeft, 500);

    script->ticketResult = 5;  // refused: the seconds are whatever the vendor wrote
    script->secondsLeft = 0;
    EXPECT_FALSE(table.SdkLogin(identification, &secondsLeft));
    EXPECT_EQ(secondsLeft, 0);

    // SdkLogin takes only 0 as success, so a negative result is a refusal just like the 5 above.
    script->ticketResult = -1;
    EXPECT_FALSE(table.SdkLogin(identification, &secondsLeft));

    script->ticketResult = 0;
    script->secondsLeft = 86400;
    EXPECT_TRUE(table.SdkLogin(identification, &secondsLeft));
    EXPECT_EQ(secondsLeft, 86400);

    // The values 24 and 2 are ChannelId and ApiVersion in SdkOperations.cpp and must change
    // together with them. Refused logins make the same three calls, so four logins give twelve.
    std::vector<Expected> once = {{VendorScript::CallSetChannelId, 24},
                                  {VendorScript::CallInitAPIVersion, 2},
                                  {VendorScript::CallFetchUIDAndTicket, 0}};
    std::vector<Expected> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), once.begin(), once.end());
    ExpectCalls(script, expected);

    for (const CallRecord& r : script.Calls()) {
        if (r.call != VendorScript::CallFetchUIDAndTicket) continue;
        // Equal addresses, not just equal text, show that the bridge passes on the caller's own
        // pointers without a copy in between.
        EXPECT_EQ(r.pointers[0], reinterpret_cast<uintptr_t>(identification));
        EXPECT_EQ(r.pointers[1], reinterpret_cast<uintptr_t>(&secondsLeft));
    }
    EXPECT_STREQ(script->lastIdentification, identification);
    // Three characters of two bytes and the five of "-0042" make 11. Compiled as UTF-8 the text
    // would have 14 bytes, and the test would no longer cover code page 936.
    EXPECT_EQ(std::strlen(identification), 11u) << "two bytes for each of the three characters";
}

struct SelectCase {
    int32_t game;
    int32_t region;
    int32_t vendorResult;
};

TEST_F(BindingTest, SelectGameSetsGameAndRegionThenHandsOnTheInterfaceResult) {
    PutOnSearchPath(VendorFolder().c_str());
    int32_t secondsLeft = 0;
    ASSERT_TRUE(table.SdkLogin("user", &secondsLeft));
    // The results 0x100 and 0x12345601 have low bytes 0 and 1 with more bits above them, so
    // cutting the result down to a byte or a bool would show. The negative and extreme values
    // check that nothing is clamped.
    const SelectCase cases[] = {
        {101, 3, 1}, {7, 0, 0}, {8, 2, 0x100}, {9, 1, 0x12345601}, {-4, -5, -1}, {INT_MAX, INT_MIN, INT_MIN},
    };
    // The journal still holds the login's three calls, so the expected list starts from them and
    // grows by three for each case.
    std::vector<Expected> expected = EntryCalls(script);
    for (const SelectCase& c : cases) {
        script->initInterfaceResult = c.vendorResult;
        EXPECT_EQ(table.SdkSelectGame(c.game, c.region), c.vendorResult) << "game " << c.game;
        expected.push_back({VendorScript::CallSetGameId, c.game});
        expected.push_back({VendorScript::CallSetRegionId, c.region});
        expected.push_back({VendorScript::CallInitInterfaceByMac, 0});
    }
    ExpectCalls(script, expected);
}

}  // namespace
