// The account's decisions without window, thread or network.
#include <gtest/gtest.h>

#include <climits>

#include "plugin/web/account/AccountRules.h"
#include "plugin/web/account/CountDownClock.h"

namespace {

// A null openid or face leaves that field unset, as if the reply did not name it, while "" stores
// an empty text. The plan treats the two differently for the openid, so cases must pick the right
// one.
CheckLoginReply SignedIn(const char* openid, const char* face) {
    CheckLoginReply r;
    r.status = 1;
    r.hasData = true;
    if (openid) r.openid = openid;
    r.nickname = "nick";
    r.vip = "2030-01-01";
    if (face) r.face = face;
    return r;
}

// Status 1 with data is what PlanHeartbeat applies; std::nullopt stands for a field the reply does
// not carry, which is not the same as 0.
QnttlReply Beat(std::optional<long long> ttl, std::optional<long long> hourttl, std::optional<std::string> vip = "v") {
    QnttlReply r;
    r.status = 1;
    r.hasData = true;
    r.ttl = ttl;
    r.hourttl = hourttl;
    r.vip = vip;
    return r;
}

}  // namespace

// An empty date text is what gives the expired line; otherwise the date follows the prefix
// unchanged. The heartbeat's line differs from the sign-in's by its leading VIP.
TEST(ExpiryTexts, DateOrExpired) {
    EXPECT_EQ(SignInExpiryText(L"2030-12-31 23:59:59"), L"到期:2030-12-31 23:59:59");
    EXPECT_EQ(SignInExpiryText(L""), L"已过期");
    EXPECT_EQ(HeartbeatExpiryText(L"2030-12-31"), L"VIP到期:2030-12-31");
    EXPECT_EQ(HeartbeatExpiryText(L""), L"VIP已过期");
}

TEST(FetchableAddress, OnlyHttpAndHttps) {
    struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://localhost/files/qr.png", true}, {"https://a/b", true},     {"HTTPS://a/b", true},
        {"file:///C:/windows/win.ini", false},   {"ftp://a/b", false},      {"C:\\x.png", false},
        {"http://", false},                      {"", false},               {"httpx://a", false},
        {"  http://a", false},                   {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFetchableAddress(c.url), c.ok) << c.url;
}

// Status 0 or no status keeps polling, 2 ends it without an account, and 1 goes on to the data. A
// missing openid falls back to the one already held, but an empty one does not: with "old" held,
// the first gives ShowAccount and the second NoOpenid.
TEST(CheckLoginPlan, Stages) {
    using S = CheckLoginStep;
    CheckLoginReply waiting;
    waiting.status = 0;
    CheckLoginReply noStatus;
    CheckLoginReply two;
    two.status = 2;
    CheckLoginReply oneNoData;
    oneNoData.status = 1;
    struct {
        const char* name;
        std::optional<CheckLoginReply> reply;
        std::string currentOpenid;
        S step;
    } cases[] = {
        {"bad reply", std::nullopt, "", S::KeepPolling},
        {"not yet", waiting, "", S::KeepPolling},
        {"no status", noStatus, "", S::KeepPolling},
        {"stage 2", two, "", S::FinishedWithoutAccount},
        {"status 1 without data", oneNoData, "", S::NoData},
        {"with face", SignedIn("o1", "http://h/f.png"), "", S::ShowAccount},
        {"empty face", SignedIn("o1", ""), "", S::NoFace},
        {"no face", SignedIn("o1", nullptr), "", S::NoFace},
        {"empty openid", SignedIn("", "http://h/f.png"), "old", S::NoOpenid},
        {"openid missing, one held", SignedIn(nullptr, "http://h/f.png"), "old", S::ShowAccount},
        {"openid missing, none held", SignedIn(nullptr, "http://h/f.png"), "", S::NoOpenid},
    };
    // The name of the case goes into the message, since one loop runs the whole table.
    for (const auto& c : cases) {
        const CheckLoginPlan plan = PlanCheckLogin(c.reply, c.currentOpenid);
        EXPECT_EQ(plan.step, c.step) << c.name;
    }
}

// The texts travel in the plan whatever its step, so a caller can store them although the openid
// is empty or there is no face. The openid here is present but empty, which is why it is expected
// as "" and not as unset.
TEST(CheckLoginPlan, StoresTheAccountTextsEvenWithoutFaceOrOpenid) {
    for (const char* face : {"", "http://h/f.png"}) {
        const CheckLoginPlan plan = PlanCheckLogin(SignedIn("", face), "");
        ASSERT_TRUE(plan.openid && plan.nickname && plan.vipText) << face;
        EXPECT_EQ(*plan.openid, "");
        EXPECT_EQ(*plan.nickname, "nick");
        EXPECT_EQ(*plan.vipText, "2030-01-01");
    }
    const CheckLoginPlan shown = PlanCheckLogin(SignedIn("o2", "http://h/f.png"), "");
    EXPECT_EQ(shown.face, "http://h/f.png");
}

// A ttl other than 0 decides alone: with ttl -5 and hourttl 9 the remaining seconds become -5 and
// the held hourttl stays 7. With ttl 0 the hourttl takes over; 2 gives a remaining time of 2 and a
// deadline of now + 2. When both are 0 the remaining time drops to 0 and the old deadline stays,
// and the dialer is stopped only in the row that is accelerating. A missing hourttl leaves
// everything but ttl as it was.
TEST(HeartbeatPlan, TimesAndActions) {
    const long long now = 1700000000;
    // Four different values, so that a field left alone can be told from one that was overwritten
    // or mixed up with its neighbour.
    const AccountTimes before{5, 7, 11, 13};
    struct {
        const char* name;
        std::optional<long long> ttl, hourttl;
        int speedState;
        bool dialerRunning;
        AccountTimes after;
        bool show, invalidate, start, stop;
    } cases[] = {
        {"ttl 3600", 3600, 0, 0, false, {3600, 7, 3600, now + 3600}, true, false, true, false},
        {"ttl while accelerating", 3600, 0, 2, false, {3600, 7, 3600, now + 3600}, true, false, false, false},
        {"ttl while the dialer runs", 3600, 0, 0, true, {3600, 7, 3600, now + 3600}, true, false, false, false},
        {"ttl negative", -5, 9, 0, false, {-5, 7, -5, now - 5}, true, false, true, false},
        {"hourttl 2", 0, 2, 0, false, {0, 2, 2, now + 2}, true, true, true, false},
        {"hourttl 3", 0, 3, 0, false, {0, 3, 3, now + 3}, true, false, true, false},
        {"hourttl 1", 0, 1, 0, false, {0, 1, 1, now + 1}, true, true, true, false},
        {"hourttl negative", 0, -4, 0, false, {0, -4, -4, now - 4}, true, true, true, false},
        {"hourttl 0 accelerating", 0, 0, 2, false, {0, 0, 0, 13}, false, false, false, true},
        {"hourttl 0 idle", 0, 0, 0, false, {0, 0, 0, 13}, false, false, false, false},
        {"hourttl missing", 0, std::nullopt, 2, false, {0, 7, 11, 13}, false, false, false, false},
    };
    for (const auto& c : cases) {
        const HeartbeatPlan plan = PlanHeartbeat(Beat(c.ttl, c.hourttl), before, now, c.speedState, c.dialerRunning);
        // These three are the same for each row, because each reply has status 1, data and a ttl,
        // even where the ttl is 0.
        EXPECT_TRUE(plan.applies) << c.name;
        EXPECT_TRUE(plan.timesChanged) << c.name;
        EXPECT_TRUE(plan.refreshExpiryLine) << c.name;
        EXPECT_EQ(plan.times.ttl, c.after.ttl) << c.name;
        EXPECT_EQ(plan.times.hourttl, c.after.hourttl) << c.name;
        EXPECT_EQ(plan.times.remainingSeconds, c.after.remainingSeconds) << c.name;
        EXPECT_EQ(plan.times.deadline, c.after.deadline) << c.name;
        EXPECT_EQ(plan.showRemainingTime, c.show) << c.name;
        // Set for an hourttl below 3 other than 0 when ttl is 0: the rows with 2, 1 and -4 have
        // it, the row with 3 does not.
        EXPECT_EQ(plan.sendSpeedInvalidate, c.invalidate) << c.name;
        // The start needs both an idle speedState and a dialer that is not running; the two rows
        // with ttl 3600 that break one of these conditions keep the times but start nothing.
        EXPECT_EQ(plan.startDialer, c.start) << c.name;
        EXPECT_EQ(plan.stopDialer, c.stop) << c.name;
        EXPECT_FALSE(plan.rejected) << c.name;
    }
}

TEST(HeartbeatPlan, RepliesThatChangeLittleOrNothing) {
    const AccountTimes before{5, 7, 11, 13};
    // Without ttl: vipText refreshed, times and the expiry line unchanged.
    const HeartbeatPlan noTtl = PlanHeartbeat(Beat(std::nullopt, 3, "new"), before, 1, 0, false);
    // The hourttl of 3 in this reply goes unused: without a ttl the times are not touched.
    EXPECT_TRUE(noTtl.applies);
    ASSERT_TRUE(noTtl.vipText);
    EXPECT_EQ(*noTtl.vipText, "new");
    EXPECT_FALSE(noTtl.timesChanged);
    EXPECT_FALSE(noTtl.refreshExpiryLine);
    EXPECT_FALSE(noTtl.startDialer || noTtl.stopDialer || noTtl.showRemainingTime);

    // The reply has no data, so status 2 alone is enough for the rejection.
    QnttlReply rejected;
    rejected.status = 2;
    const HeartbeatPlan two = PlanHeartbeat(rejected, before, 1, 2, true);
    EXPECT_TRUE(two.rejected);
    EXPECT_FALSE(two.applies);

    // Under status 1 this ttl of 3600 would start the idle dialer, so the row shows that an
    // unknown status blocks data that is otherwise good.
    QnttlReply other = Beat(3600, 0);
    other.status = 3;
    QnttlReply noData;
    noData.status = 1;
    for (const std::optional<QnttlReply>& reply : {std::optional<QnttlReply>(), std::optional<QnttlReply>(other),
                                                   std::optional<QnttlReply>(noData)}) {
        const HeartbeatPlan plan = PlanHeartbeat(reply, before, 1, 0, false);
        EXPECT_FALSE(plan.applies || plan.rejected || plan.startDialer || plan.stopDialer);
    }
}

// The info text is compared exactly, with its case and its spelling: "OK" does nothing, and "check
// faild" is the refusal. A missing status counts like 0, while a status of 1 holds back the
// sign-out even when the info is "ok".
TEST(LogoutPlan, InfoAndStatus) {
    auto reply = [](std::optional<std::string> info, std::optional<int> status) {
        return std::optional<LogoutReply>(LogoutReply{info, status});
    };
    EXPECT_EQ(PlanLogout(std::nullopt), LogoutStep::Nothing);
    EXPECT_EQ(PlanLogout(reply("ok", 0)), LogoutStep::SignOut);
    EXPECT_EQ(PlanLogout(reply("ok", std::nullopt)), LogoutStep::SignOut);
    EXPECT_EQ(PlanLogout(reply("ok", 1)), LogoutStep::Nothing);
    EXPECT_EQ(PlanLogout(reply("check faild", 0)), LogoutStep::Refused);
    EXPECT_EQ(PlanLogout(reply("OK", 0)), LogoutStep::Nothing);
    EXPECT_EQ(PlanLogout(reply(std::nullopt, 0)), LogoutStep::Nothing);
}

// Zero is the resting value. A negative value is not pulled up to it but moves on downwards, from
// -1 to -2.
TEST(CountDown, StopsOnlyAtZero) {
    EXPECT_EQ(CountDownBy(3600, 1), 3599);
    EXPECT_EQ(CountDownBy(1, 1), 0);
    EXPECT_EQ(CountDownBy(0, 1), 0);
    EXPECT_EQ(CountDownBy(-1, 1), -2);
    long long value = 3600;
    for (int i = 0; i < 60; ++i) value = CountDownBy(value, 1);
    EXPECT_EQ(value, 3540);
}

// Many ticks at once land where as many single ticks do.
TEST(CountDown, ManyTicksAtOnceAsOneByOne) {
    // The pairs cover both sides of the stop: 3 after 4 ticks rests at 0, 3600 after 4000 ticks as
    // well, while -1 after 60 ticks is -61. A shortcut that clamps every result at 0 would fail
    // the negative starts.
    for (const long long start : {3600LL, 61LL, 3LL, 1LL, 0LL, -1LL, -4LL}) {
        for (const unsigned ticks : {0u, 1u, 2u, 3u, 4u, 60u, 4000u}) {
            long long oneByOne = start;
            for (unsigned i = 0; i < ticks; ++i) oneByOne = CountDownBy(oneByOne, 1);
            EXPECT_EQ(CountDownBy(start, ticks), oneByOne) << start << " after " << ticks;
        }
    }
    // Five ticks from two above the lowest value would pass it, so the result must stay at that
    // lowest value.
    EXPECT_EQ(CountDownBy(LLONG_MIN + 2, 5), LLONG_MIN);  // no wrap to positive
}

// The clock gives what a 1 s timer started at Start would have made of the value, read at
// any moment: the ticks keep their phase across a Set.
TEST(CountDown, ClockMovesAsATimerStartedAtInitialisation) {
    CountDownClock clock(1000);
    clock.Set(100, 5000);
    EXPECT_EQ(clock.Value(9000), 100);  // not started: no timer yet
    clock.Start(10000);                 // ticks at 11000, 12000, ...
    struct Step {
        ULONGLONG at;
        long long setTo;  // -999: no Set
        long long expected;
    };
    // The set to 50 at 12900 loses one at 13000, only 100 ms later, because the ticks stay on
    // whole seconds after the start. A set at the very moment of a tick comes after it: 2 set at
    // 15000 is still 2 there and becomes 1 at 16000. From -1 set at 99100, three ticks up to
    // 102000 give -4.
    const Step steps[] = {
        {10000, -999, 100}, {10999, -999, 100}, {11000, -999, 99},  {12500, -999, 98},
        {12900, 50, 50},    {12999, -999, 50},  {13000, -999, 49},  {15000, -999, 47},
        {15000, 2, 2},      {16000, -999, 1},   {17000, -999, 0},   {99000, -999, 0},
        {99100, -1, -1},    {100000, -999, -2}, {102000, -999, -4}, {102001, 0, 0},
        {200000, -999, 0},
    };
    for (const Step& step : steps) {
        if (step.setTo != -999) clock.Set(step.setTo, step.at);
        EXPECT_EQ(clock.Value(step.at), step.expected) << "at " << step.at;
    }
    clock.Start(150000);  // a second Start keeps the first phase
    // Set half-way between two ticks: the value holds up to 150999 and drops at 151000.
    clock.Set(10, 150500);
    EXPECT_EQ(clock.Value(150999), 10);
    EXPECT_EQ(clock.Value(151000), 9);
}

// Only the value goes; the name, the equals sign and later parameters stay. The value ends at the
// next "&" or at the end of the address, and the name must match whole, so "xtoken" keeps its
// value.
TEST(LogTexts, TokenValueLeftOut) {
    EXPECT_EQ(WithoutParameterValue("https://h/bjapi.php?method=checklogin&token=abc123&sign=ff", "token"),
              "https://h/bjapi.php?method=checklogin&token=&sign=ff");
    EXPECT_EQ(WithoutParameterValue("https://h/b?token=abc", "token"), "https://h/b?token=");
    EXPECT_EQ(WithoutParameterValue("https://h/b?xtoken=abc&token=d", "token"), "https://h/b?xtoken=abc&token=");
    EXPECT_EQ(WithoutParameterValue("https://h/b?method=x", "token"), "https://h/b?method=x");
}
