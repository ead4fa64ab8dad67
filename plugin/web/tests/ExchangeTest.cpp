// The version check, the exit report and the signed requests against the substitute.
#include <windows.h>

#include <functional>

#include <gtest/gtest.h>


#include "common/TextConvert.h"
#include "plugin/web/ApiRequests.h"
#include "plugin/web/HttpTransfer.h"
#include "plugin/web/VersionCheck.h"
#include "plugin/web/tests/JslogReader.h"
#include "plugin/web/tests/OperatorClient.h"

namespace {

// <chrono> does not compile with the narrow literals in code page 936.
double SecondsSince(ULONGLONG start) {
    return static_cast<double>(GetTickCount64() - start) / 1000.0;
}

// An identity no other test uses, so the substitute's scripted replies and its log are
// this test's own.
RequestIdentity UniqueIdentity() {
    // Short: the affix signs allow 99 bytes for gw, mac, ip or t and the affixes.
    char tag[32];
    wsprintfA(tag, "%08X-%u", static_cast<unsigned>(std::hash<std::string>()(UniqueTag())),
              static_cast<unsigned>(GetCurrentProcessId()));
    return RequestIdentity{"00:11:22:33:44:55", std::string("MAC-") + tag, "10.1.2.3", std::string("uid-") + tag};
}

VersionCheckTarget Target(const std::string& base = ApiBase()) {
    VersionCheckTarget target;
    target.apiBase = base;
    target.trustStore = TestCa();
    return target;
}

std::string VtypeLogPrefix(const RequestIdentity& id) {
    return "检测支持版本... " + ApiBase() + "/ssoft.php?sfrom=5&method=vtype&gw=" + id.gatewayMac + "&mac=" + id.mac;
}

}  // namespace

TEST(VersionCheck, StoresTheNoticeLinkAndReturnsTheUseFlag) {
    const RequestIdentity id = UniqueIdentity();
    Control("vtype?mac=" + UrlEncode(id.mac) + "&info=success&useflag=1&notice_url=" +
            UrlEncode("http://localhost/notice/" + id.mac));
    std::string link;
    EXPECT_EQ(RunVersionCheck(Target(), id, link), 1);
    EXPECT_EQ(link, "http://localhost/notice/" + id.mac);
    const auto requests = RequestLog("mac=" + id.mac);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].api, "vtype");
    EXPECT_EQ(requests[0].signOk, 1);
    EXPECT_EQ(requests[0].port, WEB_TEST_API_PORT);
    EXPECT_EQ(JslogCount(AnsiToWide(VtypeLogPrefix(id))), 1u);
}

TEST(VersionCheck, FollowsTheReplyRules) {
    struct Case {
        const char* name;
        std::string control;  // vtype settings for this identity, or a whole reply body
        bool rawBody;
        int expected;
        const char* link;
    } cases[] = {
        {"other info", "info=refused&useflag=1&notice_url=http://n/1", false, -1, ""},
        {"no info", "info=none&useflag=3&notice_url=http://n/2", false, 3, "http://n/2"},
        {"no useflag", "info=success&useflag=none&notice_url=http://n/3", false, -1, "http://n/3"},
        {"no notice", "info=success&useflag=0&notice_url=none", false, 0, ""},
        {"useflag not an int", R"({"info":"success","data":{"useflag":1.0,"notice_url":"http://n/5"}})", true, -1,
         "http://n/5"},
        {"no data", R"({"info":"success"})", true, -1, ""},
        {"data not an object", R"({"info":"success","data":[1]})", true, -1, ""},
        {"info not a text", R"({"info":1,"data":{"useflag":2}})", true, 2, ""},
    };
    for (const Case& c : cases) {
        RequestIdentity id = UniqueIdentity();
        id.mac += std::string("-") + std::to_string(&c - cases);
        if (c.rawBody)
            Control("fault?match=" + UrlEncode("mac=" + id.mac + "&") + "&kind=body&count=0&body=" + UrlEncode(c.control));
        else
            Control("vtype?mac=" + UrlEncode(id.mac) + "&" + c.control);
        std::string link;
        EXPECT_EQ(RunVersionCheck(Target(), id, link), c.expected) << c.name;
        EXPECT_EQ(link, c.link) << c.name;
    }
}

TEST(VersionCheck, RetriesEveryFiveSecondsUntilAUsableReply) {
    const RequestIdentity id = UniqueIdentity();
    // First the connection is dropped (a failed transfer), then an error page (a bad reply).
    Control("fault?match=" + UrlEncode("mac=" + id.mac + "&") + "&kind=close&count=1");
    Control("fault?match=" + UrlEncode("mac=" + id.mac + "&") + "&kind=404&count=1");
    std::string link;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(RunVersionCheck(Target(), id, link), 1);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 10.0);
    EXPECT_LT(elapsed, 16.0);
    const auto requests = RequestLog("mac=" + id.mac);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].fault, "close");
    EXPECT_EQ(requests[1].fault, "404");
    EXPECT_EQ(requests[2].status, 200);
    // Each attempt is built again with a fresh t.
    EXPECT_NE(requests[0].query, requests[1].query);
    EXPECT_NE(requests[1].query, requests[2].query);
    EXPECT_EQ(JslogCount(AnsiToWide(VtypeLogPrefix(id))), 3u);
    EXPECT_TRUE(JslogContains(L"检测版本失败"));
}

// Replies nested deeper than any the API sends, and bodies past the reply limit, are bad
// replies: the check asks again and takes the next usable one.
TEST(VersionCheck, NestedTooDeepOrEndlessRepliesAreBadRepliesAndRetried) {
    const char* faults[] = {"nested&shape=array", "nested&shape=object", "endless", "hugelength"};
    for (const char* const& fault : faults) {
        RequestIdentity id = UniqueIdentity();
        id.mac += std::string("-") + std::to_string(&fault - faults);
        Control("fault?match=" + UrlEncode("mac=" + id.mac + "&") + "&count=1&kind=" + fault);
        std::string link;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(RunVersionCheck(Target(), id, link), 1) << fault;
        EXPECT_LT(SecondsSince(start), 9.0) << fault;  // one retry
        const auto requests = RequestLog("mac=" + id.mac);
        ASSERT_EQ(requests.size(), 2u) << fault;
        EXPECT_EQ(requests[1].status, 200) << fault;
    }
}

TEST(VersionCheck, RefusedSignIsARefusalNotARetry) {
    // A service configured with other affixes refuses the sign: info "check faild".
    const RequestIdentity id = UniqueIdentity();
    std::string url = BuildVtypeUrl(id, 1, ApiBase());
    const size_t sign = url.find("&sign=") + 6;
    url[sign] = url[sign] == '0' ? '1' : '0';
    std::string body;
    ASSERT_TRUE(HttpTransfer(TestCa()).Get(url, body));
    EXPECT_NE(body.find("check faild"), std::string::npos) << body;
}

TEST(ExitReport, SendsExactlyOneSignedReport) {
    const RequestIdentity id = UniqueIdentity();
    RunExitReport(Target(), id);
    const auto requests = RequestLog("mac=" + id.mac + "&");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].api, "dock");
    EXPECT_EQ(requests[0].signOk, 1);
    EXPECT_NE(requests[0].query.find("&method=dock&type=11&t="), std::string::npos);
    EXPECT_EQ(JslogCount(AnsiToWide("退出打点... " + ApiBase() + "/ssoft.php?sfrom=5&gw=" + id.gatewayMac +
                                    "&mac=" + id.mac + "&sign=")),
              1u);
}

TEST(ExitReport, ReturnsWithinAboutThreeSecondsWhenTheServiceIsDownOrSlow) {
    const RequestIdentity id = UniqueIdentity();
    ULONGLONG start = GetTickCount64();
    RunExitReport(Target("https://localhost:1"), id);
    EXPECT_LT(SecondsSince(start), 4.0);

    Control("fault?match=" + UrlEncode("mac=" + id.mac + "&") + "&kind=slow&delay=8&count=0");
    start = GetTickCount64();
    RunExitReport(Target(), id);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 2.5);
    EXPECT_LT(elapsed, 4.5);
    EXPECT_EQ(RequestLog("mac=" + id.mac + "&").size(), 1u);
}

// Every builder's request is accepted by the service; changing a signed value or the sign
// after signing gets it refused, and so does a parameter the method does not have.
TEST(SignedRequests, AreAcceptedAndTamperedOnesRefused) {
    const RequestIdentity id = UniqueIdentity();
    const std::string token = "tok" + std::to_string(GetCurrentProcessId());
    struct Case {
        const char* api;
        std::string url;
        const char* tamper;  // a parameter whose value is changed
    } cases[] = {
        {"accessToken", BuildAccessTokenUrl(id, ApiBase()), "ip"},
        {"checklogin", BuildCheckLoginUrl(token + id.mac, ApiBase()), "token"},
        // The server splits each parameter at its first "=": one inside a value is signed as sent.
        {"checklogin", BuildCheckLoginUrl(token + "=" + id.mac + "==", ApiBase()), "token"},
        {"logout", BuildLogoutUrl("oid-" + id.mac, id, ApiBase()), "openid"},
        {"logout", BuildLogoutUrl("oid=" + id.mac, id, ApiBase()), "openid"},
        {"qnttl", BuildQnttlUrl(id, Api2Base()), "uid"},
        {"vtype", BuildVtypeUrl(id, 63844893015250LL, ApiBase()), "gw"},
        {"dock", BuildDockUrl(id, 63844893015250LL, ApiBase()), "t"},
    };
    for (const Case& c : cases) {
        std::string body;
        ASSERT_FALSE(c.url.empty()) << c.api;
        ASSERT_TRUE(HttpTransfer(TestCa()).Get(c.url, body)) << c.url;
        EXPECT_EQ(body.find("check faild"), std::string::npos) << c.api << ": " << body;
        EXPECT_EQ(body.find("bad parameters"), std::string::npos) << c.api << ": " << body;

        const std::string key = std::string("&") + c.tamper + "=";
        std::string changed = c.url;
        const size_t at = changed.find(key);
        ASSERT_NE(at, std::string::npos) << c.api;
        changed.insert(at + key.size(), "9");
        std::string changedSign = c.url;
        const size_t sign = changedSign.find("&sign=") + 6;
        changedSign[sign] = changedSign[sign] == 'a' ? 'b' : 'a';
        struct Bad {
            std::string url;
            const char* refusal;
        } bad[] = {{changed, "check faild"},
                   {changedSign, "check faild"},
                   {c.url + "&z" + c.api + "=1", "bad parameters: unexpected z"}};
        for (const Bad& b : bad) {
            std::string refused;
            ASSERT_TRUE(HttpTransfer(TestCa()).Get(b.url, refused));
            EXPECT_NE(refused.find(b.refusal), std::string::npos) << b.url << ": " << refused;
        }
    }
    for (const auto& r : RequestLog(id.mac)) EXPECT_TRUE(r.signOk != -1 || !r.refused.empty()) << r.target;
}

// Each method is answered on its own host only, over HTTPS.
TEST(SignedRequests, OnlyTheirOwnHostAnswers) {
    const RequestIdentity id = UniqueIdentity();
    struct Case {
        const char* name;
        std::string url;
        const char* refusal;
    } cases[] = {
        {"qnttl on the primary host", BuildQnttlUrl(id, ApiBase()), "qnttl is not answered on this host"},
        {"checklogin on the secondary host", BuildCheckLoginUrl("t" + id.mac, Api2Base()),
         "checklogin is not answered on this host"},
        {"vtype over plain http", BuildVtypeUrl(id, 1, HttpBase()), "https only"},
    };
    for (const Case& c : cases) {
        std::string body;
        ASSERT_TRUE(HttpTransfer(TestCa()).Get(c.url, body)) << c.name;
        EXPECT_NE(body.find(c.refusal), std::string::npos) << c.name << ": " << body;
    }
}
