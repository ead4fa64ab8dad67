// Sessions: starting, the translation of the vendor's reports, and stopping.
#include "sdkbridge/tests/BridgeHarness.h"

#include "peers/vendor/VendorScript.h"

#include <climits>
#include <vector>

namespace {

using VendorScript::Progress;
using VendorScript::Result;

// Reports with a null message are told apart from empty ones.
constexpr const wchar_t* Null = nullptr;

int context = 0;  // the caller's context; only its address matters

// Gives each test a logged-in, idle bridge whose vendor is the scripted substitute. A test scripts
// the delayed reports that a start or stop will cause, calls the table, waits for the deliveries
// and then compares what reached the callbacks. Whether a session is running is seen only from
// outside: SdkStart returns true when idle and false when not.
class SessionTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the rest would run on a bridge that was never prepared.
        if (IsSkipped() || HasFatalFailure()) return;
        script = VendorScript::View::Open();
        ASSERT_TRUE(script.IsValid());
        // Loading the bridge does not bring in the vendor library, so the folder must be on the
        // path before the first operation needs it.
        PutOnSearchPath(VendorFolder().c_str());
        ASSERT_NO_FATAL_FAILURE(LoadBridge(path));
        int32_t secondsLeft = 0;
        ASSERT_TRUE(table.SdkLogin("user", &secondsLeft));
    }

    // Waits until the substitute has made `count` result reports since the test began.
    void WaitForResults(int count) {
        // Progress reports are counted separately, so a script of result, progress, result reaches
        // a count of 2 here, not 3.
        ASSERT_TRUE(script.WaitForCount(VendorScript::ResultDelivered, count)) << "vendor reports missing";
    }

    // Must be called from the test's own thread, because the last check compares the report's
    // thread with the current one. The context is checked against the file's own variable, so a
    // session has to be started with &context to pass.
    void ExpectReport(const Report& r, int callback, int32_t kind, int32_t code, const wchar_t* message,
                      const char* what) {
        EXPECT_EQ(r.callback, callback) << what;
        EXPECT_EQ(r.kind, kind) << what;
        EXPECT_EQ(r.code, code) << what;
        EXPECT_EQ(r.hasMessage, message != nullptr) << what;
        if (message && r.hasMessage) {
            EXPECT_EQ(r.message, std::wstring(message)) << what;
        }
        EXPECT_EQ(r.context, &context) << what;
        EXPECT_NE(r.threadId, GetCurrentThreadId()) << what << ": reports come on the vendor's thread";
    }

    // A member, so that a derived fixture can choose another DLL in its constructor, which runs
    // before SetUp loads it.
    std::wstring path = BridgePath();
    VendorScript::View script;
};

// Outcome, vendorCode and vendorMessage go in, the rest is expected. With a nonzero outcome, code
// 0 means started and any other code becomes state 10 with the vendor's text, except code 10 with
// exactly SuccessText, which becomes 21 with RetryText. With outcome 0, codes 1 to 8 become errors
// with the bridge's own text and others are not passed on, yet still end the session. If reported
// is false, kind, code and message are not looked at.
struct TranslationCase {
    const char* name;
    int32_t outcome;
    int32_t vendorCode;
    const wchar_t* vendorMessage;
    bool reported;
    int32_t kind;
    int32_t code;
    const wchar_t* message;
    bool endsSession;
};

// SuccessText counts only as a whole: the rows with one character more or one fewer keep code 10
// and their own text.
const wchar_t RetryText[] = L"\u8bf7\u7a0d\u540e\u91cd\u8bd5";  // 请稍后重试
const wchar_t SuccessText[] = L"\u6210\u529f";                   // 成功

// What each vendor result report becomes for the caller.
const TranslationCase TranslationCases[] = {
    {"started", 1, 0, Null, true, KindState, 0, Null, false},
    {"started, vendor text dropped", 1, 0, L"ok", true, KindState, 0, Null, false},
    {"started, other outcome", -3, 0, Null, true, KindState, 0, Null, false},
    {"code 10 success text", 1, 10, SuccessText, true, KindState, 21, RetryText, true},
    {"code 10 success text, other outcome", 2, 10, SuccessText, true, KindState, 21, RetryText, true},
    {"code 10 longer text", 1, 10, L"\u6210\u529f\u4e86", true, KindState, 10, L"\u6210\u529f\u4e86", true},
    {"code 10 text prefix", 1, 10, L"\u6210", true, KindState, 10, L"\u6210", true},
    {"code 10 empty text", 1, 10, L"", true, KindState, 10, L"", true},
    {"code 10 null text", 1, 10, Null, true, KindState, 10, Null, true},
    {"stopped", 1, 10, L"\u52a0\u901f\u5df2\u505c\u6b62", true, KindState, 10, L"\u52a0\u901f\u5df2\u505c\u6b62", true},
    {"other code", 1, 3, L"vendor says 3", true, KindState, 10, L"vendor says 3", true},
    {"negative code", 1, -7, L"x", true, KindState, 10, L"x", true},
    {"failure 1", 0, 1, L"v", true, KindError, 1, L"\u8bf7\u6c42\u52a0\u901f\u670d\u52a1\u5668\u5931\u8d25", true},
    {"failure 2", 0, 2, Null, true, KindError, 2, L"\u65e0\u6cd5\u83b7\u53d6\u767b\u5f55\u4ee4\u724c", true},
    {"failure 3", 0, 3, L"v", true, KindError, 3, L"\u65e0\u6cd5\u83b7\u53d6\u52a0\u901f\u901a\u9053", true},
    {"failure 4", 0, 4, L"v", true, KindError, 4,
     L"\u52a0\u901f\u9a8c\u8bc1\u5931\u8d25\uff0c\u8bf7\u68c0\u67e5\u4f59\u989d\u6216\u91cd\u542f\u7a0b\u5e8f", true},
    {"failure 5", 0, 5, L"v", true, KindError, 5, L"\u65e0\u6cd5\u8bbe\u7f6e\u767b\u5f55\u4ee4\u724c", true},
    {"failure 6", 0, 6, L"v", true, KindError, 6, L"\u65e0\u6cd5\u521b\u5efa\u52a0\u901f\u901a\u9053", true},
    {"failure 7", 0, 7, L"v", true, KindError, 7,
     L"\u65e0\u6cd5\u5b89\u88c5\u52a0\u901f\u8bbe\u5907,\u8bf7\u4ee5\u7ba1\u7406\u5458\u6743\u9650\u8fd0\u884c", true},
    {"failure 8", 0, 8, L"v", true, KindError, 8, L"\u8fde\u63a5\u5931\u6548\uff0c\u8bf7\u91cd\u65b0\u767b\u5f55", true},
    {"failure 9", 0, 9, L"v", false, 0, 0, Null, true},
    {"failure 0", 0, 0, Null, false, 0, 0, Null, true},
    {"failure -1", 0, -1, L"v", false, 0, 0, Null, true},
    {"failure 10 success text", 0, 10, SuccessText, false, 0, 0, Null, true},
};

TEST_F(SessionTest, VendorReportsAreTranslatedByTheTable) {
    // Runs over all cases, since the substitute's count is never reset. Each case adds three, two
    // from the start script and one from the stop, so the first waits for 2 and then 3, the second
    // for 5 and then 6.
    int results = 0;
    for (const TranslationCase& c : TranslationCases) {
        SCOPED_TRACE(c.name);
        script.SetStartSteps({Result(10, 1, 0), Result(10, c.outcome, c.vendorCode, c.vendorMessage)});
        Reports::Clear();
        ASSERT_TRUE(table.SdkStart(FirstCallback, &context)) << "the bridge is idle before each case";
        results += 2;
        ASSERT_NO_FATAL_FAILURE(WaitForResults(results));

        const std::vector<Report> got = Reports::All();
        ASSERT_EQ(got.size(), c.reported ? 2u : 1u);
        ExpectReport(got[0], 1, KindState, 0, Null, "started");
        if (c.reported) ExpectReport(got[1], 1, c.kind, c.code, c.message, "translated");

        // Idle exactly when the report ended the session: only then may a start go ahead.
        script.SetStartSteps({});
        // If the start goes ahead, its empty script sends nothing; if it is refused, the old
        // session runs on. Either way one session is left for SdkStop to end with one report,
        // which keeps the count right.
        EXPECT_EQ(table.SdkStart(FirstCallback, &context), c.endsSession);
        // End whichever session runs now, so the next case starts from idle.
        table.SdkStop(false);
        results += 1;
        ASSERT_NO_FATAL_FAILURE(WaitForResults(results));
    }
}

TEST_F(SessionTest, SecondStartWhileRunningIsRefusedButTakesOverTheReports) {
    // Each delay runs from the step before, so progress comes about 400 ms after the started
    // report. The second start has to fall into that gap for the later reports to show the change
    // of callback.
    script.SetStartSteps({Result(10, 1, 0), Progress(400, 42), Result(50, 1, 10, L"done")});
    ASSERT_TRUE(table.SdkStart(FirstCallback, &context));
    ASSERT_NO_FATAL_FAILURE(WaitForResults(1));

    // Its address must not turn up in any report: the refused start replaces the callback but not
    // the context.
    int other = 0;
    EXPECT_FALSE(table.SdkStart(SecondCallback, &other));
    // Still one call, so the bridge refused the second start itself without asking the vendor.
    EXPECT_EQ(script.CountOf(VendorScript::CallStartBaseExistList), 1);
    ASSERT_NO_FATAL_FAILURE(WaitForResults(2));

    const std::vector<Report> got = Reports::All();
    ASSERT_EQ(got.size(), 3u);
    ExpectReport(got[0], 1, KindState, 0, Null, "started, to the first callback");
    // The vendor hands back the context of the start that made the session.
    ExpectReport(got[1], 2, KindProgress, 42, Null, "progress, to the second callback");
    ExpectReport(got[2], 2, KindState, 10, L"done", "stopped, to the second callback");

    EXPECT_TRUE(table.SdkStart(SecondCallback, &context)) << "idle after the stop report";
}

TEST_F(SessionTest, StartHandsTheVendorBothHooksAndTheContextTwice) {
    ASSERT_TRUE(table.SdkStart(FirstCallback, &context));
    ASSERT_NO_FATAL_FAILURE(WaitForResults(1));
    const std::vector<VendorScript::CallRecord> calls = script.Calls();
    const VendorScript::CallRecord* start = nullptr;
    // The pointer kept here leads into calls, so that local copy has to outlive the checks below.
    for (const auto& r : calls) {
        if (r.call == VendorScript::CallStartBaseExistList) start = &r;
    }
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->arg, -1);
    EXPECT_NE(start->pointers[0], 0u);
    EXPECT_EQ(start->pointers[1], reinterpret_cast<uintptr_t>(&context));
    EXPECT_NE(start->pointers[2], 0u);
    EXPECT_EQ(start->pointers[3], reinterpret_cast<uintptr_t>(&context));
}

// The refusal must come before the vendor is called and must not mark the session as running, or
// the valid start at the end would fail.
TEST_F(SessionTest, StartWithoutCallbackIsRefused) {
    EXPECT_FALSE(table.SdkStart(nullptr, &context));
    EXPECT_EQ(script.CountOf(VendorScript::CallStartBaseExistList), 0);
    EXPECT_TRUE(table.SdkStart(FirstCallback, &context)) << "still idle";
}

TEST_F(SessionTest, ProgressValuesPassUnchangedAndLeaveTheSessionRunning) {
    const int32_t values[] = {INT_MIN, -1, 0, 1, 100, 65536, INT_MAX};
    std::vector<VendorScript::Step> steps = {Result(10, 1, 0)};
    for (int32_t v : values) steps.push_back(Progress(5, v));
    script.SetStartSteps(steps);
    ASSERT_TRUE(table.SdkStart(FirstCallback, &context));
    // Waits on progress deliveries because the script's only result report is the first one. Seven
    // values then give eight reports, with the started report at index 0.
    ASSERT_TRUE(script.WaitForCount(VendorScript::ProgressDelivered, static_cast<int>(std::size(values))));

    const std::vector<Report> got = Reports::All();
    ASSERT_EQ(got.size(), 1 + std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
        ExpectReport(got[1 + i], 1, KindProgress, values[i], Null, "progress");
    }
    EXPECT_FALSE(table.SdkStart(FirstCallback, &context)) << "progress does not end the session";
}

// Looks at everything recorded since the last Reports::Clear, so a test that stops more than once
// must clear in between. Code 21 does not count as a stop here.
bool HasStopReport() {
    for (const Report& r : Reports::All()) {
        if (r.kind == KindState && r.code == 10) return true;
    }
    return false;
}

TEST_F(SessionTest, StopWithoutWaitReturnsBeforeTheVendorReports) {
    // The 1500 ms delay leaves time for the three checks after SdkStop to run while the session is
    // still stopping.
    script.SetStopSteps({Result(1500, 1, 10, L"stopped")});
    ASSERT_TRUE(table.SdkStart(FirstCallback, &context));
    ASSERT_NO_FATAL_FAILURE(WaitForResults(1));

    table.SdkStop(false);
    EXPECT_EQ(script.CountOf(VendorScript::CallStop), 1);
    EXPECT_FALSE(HasStopReport());
    EXPECT_FALSE(table.SdkStart(FirstCallback, &context)) << "running until the vendor reports";

    ASSERT_NO_FATAL_FAILURE(WaitForResults(2));
    EXPECT_TRUE(HasStopReport());
    EXPECT_TRUE(table.SdkStart(FirstCallback, &context));
}

TEST_F(SessionTest, StopWithWaitReturnsOnlyAfterTheVendorReports) {
    script.SetStopSteps({Result(1200, 1, 10, L"stopped")});
    ASSERT_TRUE(table.SdkStart(FirstCallback, &context));
    ASSERT_NO_FATAL_FAILURE(WaitForResults(1));

    const ULONGLONG before = GetTickCount64();
    table.SdkStop(true);
    EXPECT_GE(GetTickCount64() - before, 1200u);
    // Checked with no WaitForResults before it, so the report must have arrived by the time
    // SdkStop returned.
    EXPECT_TRUE(HasStopReport());
    EXPECT_TRUE(table.SdkStart(FirstCallback, &context));
}

TEST_F(SessionTest, StopWithWaitWhileIdleReturnsAtOnce) {
    // No stop report will come, so a bridge that waited here would have nothing to end its wait
    // and the elapsed time would show it.
    script.SetStopSteps({});
    const ULONGLONG before = GetTickCount64();
    table.SdkStop(true);
    // Returning within one poll interval shows it did not sleep at all.
    EXPECT_LT(GetTickCount64() - before, 500u);
    EXPECT_EQ(script.CountOf(VendorScript::CallStop), 1) << "the vendor is asked to stop all the same";
}

struct WaitWordCase {
    uint32_t word;
    bool waits;
};

// Calls SdkStop through a type that takes a full 32-bit word, which lets the upper three bytes
// hold values a bool argument would not. 0x00000100 has low byte 00 and must not wait; 0xFFFF0002
// has low byte 02 and must wait, although it is not 1.
TEST_F(SessionTest, OnlyTheLowByteOfTheWaitFlagCounts) {
    using StopByWord = void(__cdecl*)(uint32_t);
    const auto stop = reinterpret_cast<StopByWord>(reinterpret_cast<void*>(table.SdkStop));
    const WaitWordCase cases[] = {{0x00000100, false}, {0xFFFFFF00, false}, {0x00000001, true}, {0xFFFF0002, true}};
    int results = 0;
    for (const WaitWordCase& c : cases) {
        SCOPED_TRACE(c.word);
        script.SetStopSteps({Result(600, 1, 10, L"stopped")});
        // Without this the stop report of the case before would make HasStopReport true at once.
        Reports::Clear();
        ASSERT_TRUE(table.SdkStart(FirstCallback, &context));
        ASSERT_NO_FATAL_FAILURE(WaitForResults(++results));
        stop(c.word);
        EXPECT_EQ(HasStopReport(), c.waits);
        // After a call that did not wait, this lets the delayed report arrive, so the next case's
        // start finds the bridge idle. After one that waited, the report is already in.
        ASSERT_NO_FATAL_FAILURE(WaitForResults(++results));
    }
}

class ShortWaitSessionTest : public SessionTest {
protected:
    ShortWaitSessionTest() { path = ShortWaitBridgePath(); }
};

// SdkStop returns nothing, so giving up shows only in the time taken and in the refused start. The
// session may not be marked idle on a timeout: only a vendor report ends it.
TEST_F(ShortWaitSessionTest, StopThatNeverReportsGivesUpAndLeavesTheSessionRunning) {
    script.SetStopSteps({});
    ASSERT_TRUE(table.SdkStart(FirstCallback, &context));
    ASSERT_NO_FATAL_FAILURE(WaitForResults(1));

    const ULONGLONG before = GetTickCount64();
    table.SdkStop(true);
    EXPECT_GE(GetTickCount64() - before, 2000u);
    EXPECT_FALSE(table.SdkStart(FirstCallback, &context)) << "no report, so still running";
}

}  // namespace
