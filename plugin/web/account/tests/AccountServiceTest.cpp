// The account's exchanges against the operator substitute: the QR session, polls with the
// user's picture, heartbeats and logouts, and a service that is down or slow.
#include <windows.h>

#include <gtest/gtest.h>

#include "AccountTestSupport.h"
#include "common/TextConvert.h"

namespace {

// The query text that picks out one identity's QR requests in the substitute's log, faults and
// scripts. The closing "&" ends the mac, so a mac does not also match another that merely begins
// with it, such as the same one with "-1" added.
std::string QrMatch(const RequestIdentity& id) { return "method=accessToken&gw=" + id.gatewayMac + "&mac=" + id.mac + "&"; }

double SecondsSince(ULONGLONG start) { return static_cast<double>(GetTickCount64() - start) / 1000.0; }

// A QR session for `id`: the token the substitute issued.
std::string NewToken(const RequestIdentity& id, const AccountFiles& files) {
    const QrResult qr = RequestQr(TestTarget(), id, files);
    EXPECT_EQ(qr.step, QrStep::Ready);
    // The check above records a failure and goes on, so a missing token becomes an empty text here
    // instead of a read from an empty optional.
    return qr.token.value_or("");
}

}  // namespace

TEST(QrSession, TokenAndPicture) {
    const RequestIdentity id = UniqueIdentity();
    ProgramFolderFixture program;
    const QrResult qr = RequestQr(TestTarget(), id, program.Files());
    EXPECT_EQ(qr.step, QrStep::Ready);
    ASSERT_TRUE(qr.token);
    EXPECT_EQ(qr.token->size(), 16u);
    const std::string png = ReadFileBytes(program.Files().qrImagePath);
    // The opening bytes of the PNG signature; the hex escape ends before the P, which is no hex
    // digit.
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    // A finished download leaves nothing under the ".dl" name beside the picture.
    EXPECT_FALSE(FileExists(program.Files().qrImagePath + L".dl"));
    const auto requests = RequestLog(QrMatch(id));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].signOk, 1);
    EXPECT_TRUE(JslogContains(L"请求登陆 -> " + AnsiToWide(ApiBase() + "/bjapi.php?" + QrMatch(id))));
}

// The cases fail one stage later each: reading the reply, its status, its data, then the picture.
// The token is handed back as soon as the data holds one, even an empty one, so "empty token" has
// a value and "no data" has none. A status sent as the text "1" counts as refused.
TEST(QrSession, FailuresByStep) {
    struct Case {
        const char* name;
        std::string body;  // the accessToken reply; "" for a malformed one
        QrStep step;
        bool tokenStored;
    };
    const std::string missing = HttpBase() + "/files/no-such-qr.png";
    const Case cases[] = {
        {"bad reply", "", QrStep::BadReply, false},
        {"not JSON", "<html>500</html>", QrStep::BadReply, false},
        {"refused", R"({"status":0,"info":"no"})", QrStep::Refused, false},
        {"status as text", R"({"status":"1","data":{"token":"t","qrurl":"http://x/"}})", QrStep::Refused, false},
        {"no data", R"({"status":1})", QrStep::Incomplete, false},
        {"empty qrurl", R"({"status":1,"data":{"token":"tk1","qrurl":""}})", QrStep::Incomplete, true},
        {"empty token", R"({"status":1,"data":{"token":"","qrurl":"http://localhost/"}})", QrStep::Incomplete, true},
        {"picture missing", R"({"status":1,"data":{"token":"tk2","qrurl":")" + missing + R"("}})",
         QrStep::DownloadFailed, true},
        {"not http", R"({"status":1,"data":{"token":"tk3","qrurl":"file:///C:/windows/win.ini"}})",
         QrStep::DownloadFailed, true},
    };
    for (const Case& c : cases) {
        const RequestIdentity id = UniqueIdentity();
        // The index of the case, added to the mac, keeps a reply scripted for one case from
        // answering the next.
        const RequestIdentity mine{id.gatewayMac, id.mac + "-" + std::to_string(&c - cases), id.ip, id.userId};
        ProgramFolderFixture program;
        if (c.body.empty())
            Control("fault?match=" + UrlEncode(QrMatch(mine)) + "&kind=malformed&count=0");
        else
            ScriptBody(QrMatch(mine), c.body);
        const QrResult qr = RequestQr(TestTarget(), mine, program.Files());
        // The token may be there although the step is a failure, so a caller has to go by the step
        // and not by the token.
        EXPECT_EQ(qr.step, c.step) << c.name;
        EXPECT_EQ(qr.token.has_value(), c.tokenStored) << c.name;
        EXPECT_FALSE(FileExists(program.Files().qrImagePath)) << c.name;
    }
    // Looked up once after the loop, as it is enough that one of the cases wrote each line.
    EXPECT_TRUE(JslogContains(L"登陆请求失败"));
    EXPECT_TRUE(JslogContains(L"下载二维码失败..."));
    EXPECT_TRUE(JslogContains(L"拒绝下载非 http/https 地址"));
}

// One flag per case stands for three results that go together here: the picture arrived, the round
// one was made, and its file is there.
TEST(Poll, Stages) {
    struct Case {
        const char* name;
        std::string control;  // checklogin settings for this identity
        CheckLoginStep step;
        bool picture;
    };
    const Case cases[] = {
        {"not yet", "stage=wait", CheckLoginStep::KeepPolling, false},
        {"stage 2", "stage=2", CheckLoginStep::FinishedWithoutAccount, false},
        {"stage 1 with face", "stage=1&face=1", CheckLoginStep::ShowAccount, true},
        {"stage 1 without face", "stage=1&face=0", CheckLoginStep::NoFace, false},
    };
    for (const Case& c : cases) {
        RequestIdentity id = UniqueIdentity();
        id.mac += "-" + std::to_string(&c - cases);
        ProgramFolderFixture program;
        // The settings are kept by mac but the poll sends only the token, so the substitute has to
        // tie the two through the QR request in NewToken. Both steps must come before the poll.
        Control("checklogin?mac=" + UrlEncode(id.mac) + "&" + c.control + "&openid=oid-" + UrlEncode(id.mac));
        const std::string token = NewToken(id, program.Files());
        const PollResult poll = PollCheckLogin(TestTarget(), token, "", program.Files());
        EXPECT_EQ(poll.plan.step, c.step) << c.name;
        EXPECT_EQ(poll.pictureArrived, c.picture) << c.name;
        EXPECT_EQ(poll.roundPictureMade, c.picture) << c.name;
        EXPECT_EQ(FileExists(program.Files().avatarPath), c.picture) << c.name;
        // NoFace carries the account texts just as ShowAccount does; only the picture is absent.
        if (c.step == CheckLoginStep::ShowAccount || c.step == CheckLoginStep::NoFace) {
            EXPECT_EQ(poll.plan.openid.value_or(""), "oid-" + id.mac) << c.name;
            // The nickname comes back in the display code page, so the expected text is converted
            // before it is compared.
            EXPECT_EQ(poll.plan.nickname.value_or(""), WideToAnsi(L"测试用户")) << c.name;
            EXPECT_EQ(poll.plan.vipText.value_or(""), "2030-12-31 23:59:59") << c.name;
        }
        // The token never reaches the log.
        EXPECT_EQ(ReadJslog().find(token), std::string::npos) << c.name;
        // The address is still logged, with the token's value cut out and the sign following
        // directly.
        EXPECT_TRUE(JslogContains(L"请求用户信息 -> " +
                                  AnsiToWide(ApiBase() + "/bjapi.php?method=checklogin&token=&sign=")))
            << c.name;
    }
}

// The plan is made from the reply alone, so each case ends in ShowAccount whatever becomes of the
// picture. The download does not look at the content: "not a picture" arrives, and only
// MakeRoundPicture turns it down, writing no file.
TEST(Poll, PictureThatFailsOrIsNoPicture) {
    struct Case {
        const char* name;
        std::string face;
        bool arrives;
    } cases[] = {
        {"missing", HttpBase() + "/files/no-such-face.png", false},
        {"server error", HttpBase() + "/status/500", false},
        {"not a picture", HttpBase() + "/gen/700/notapicture", true},
        {"not http", "file:///C:/windows/win.ini", false},
    };
    for (const auto& c : cases) {
        RequestIdentity id = UniqueIdentity();
        id.mac += "-" + std::to_string(&c - cases);
        ProgramFolderFixture program;
        const std::string token = NewToken(id, program.Files());
        // Scripted by token, which is known only after the QR session, so this cannot move ahead
        // of NewToken.
        ScriptBody("token=" + token + "&",
                   R"({"status":1,"data":{"openid":"o-1","nickname":"n","vip":"","face":")" + c.face + R"("}})");
        const PollResult poll = PollCheckLogin(TestTarget(), token, "", program.Files());
        EXPECT_EQ(poll.plan.step, CheckLoginStep::ShowAccount) << c.name;
        EXPECT_EQ(poll.pictureArrived, c.arrives) << c.name;
        EXPECT_FALSE(poll.roundPictureMade) << c.name;
        EXPECT_FALSE(FileExists(program.Files().avatarPath)) << c.name;
    }
}

TEST(Poll, EmptyOpenidIsLogged) {
    const RequestIdentity id = UniqueIdentity();
    ProgramFolderFixture program;
    const std::string token = NewToken(id, program.Files());
    // A nickname and a face are present, so the empty openid alone decides the step.
    ScriptBody("token=" + token + "&", R"({"status":1,"data":{"openid":"","nickname":"n","face":"http://x/"}})");
    const PollResult poll = PollCheckLogin(TestTarget(), token, "", program.Files());
    EXPECT_EQ(poll.plan.step, CheckLoginStep::NoOpenid);
    EXPECT_TRUE(JslogContains(L"获取用户信息失败 "));
}

TEST(HeartbeatExchange, ReadsTheAccountOfItsUid) {
    const RequestIdentity id = UniqueIdentity();
    // The account is set by uid, which is unique to this identity and is also what finds the
    // request in the log below.
    Control("account?uid=" + UrlEncode(id.userId) + "&ttl=0&hourttl=42&vip=2029-01-01");
    const auto reply = FetchHeartbeat(TestTarget(), id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 1);
    EXPECT_EQ(reply->ttl, 0);
    EXPECT_EQ(reply->hourttl, 42);
    EXPECT_EQ(reply->vip, "2029-01-01");
    const auto requests = RequestLog("uid=" + id.userId + "&");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].api, "qnttl");
    EXPECT_EQ(requests[0].signOk, 1);
    EXPECT_EQ(requests[0].port, WEB_TEST_API2_PORT);
    // The sign cannot be foreseen, so its 32 characters are cut from the query itself, after the
    // 18 of "method=qnttl&sign=". That leaves the order and the values of the other parameters to
    // be compared exactly; the sign is covered by signOk.
    EXPECT_EQ(requests[0].query, "method=qnttl&sign=" + requests[0].query.substr(18, 32) + "&gw=" + id.gatewayMac +
                                     "&mac=" + id.mac + "&uid=" + id.userId + "&ip=" + id.ip);

    // A status of 2 is still a reply: FetchHeartbeat passes it on, and judging it is left to
    // PlanHeartbeat.
    Control("account?uid=" + UrlEncode(id.userId) + "&status=2");
    const auto rejected = FetchHeartbeat(TestTarget(), id);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status, 2);
}

TEST(LogoutExchange, RequestCarriesOpenidGwAndMac) {
    const RequestIdentity id = UniqueIdentity();
    // Built from the mac so that the log search below finds this test's request.
    const std::string openid = "oid-" + id.mac;
    const auto reply = FetchLogout(TestTarget(), openid, id);
    ASSERT_TRUE(reply);
    const auto requests = RequestLog("openid=" + openid + "&");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].api, "logout");
    EXPECT_EQ(requests[0].signOk, 1);
    const std::string head = "method=logout&openid=" + openid + "&sign=";
    EXPECT_EQ(requests[0].query.substr(0, head.size()), head);
    // Skips the head and the 32 characters of the sign, then compares all that follows, so an
    // extra parameter at the end would fail too.
    EXPECT_EQ(requests[0].query.substr(head.size() + 32), "&gw=" + id.gatewayMac + "&mac=" + id.mac);
}

// A failed exchange looks different by kind: heartbeat and logout give no reply, the poll gives
// KeepPolling, so one lost answer does not end a sign-in, and the QR request gives BadReply.
TEST(ServiceTrouble, DownOrSlowEndsWithinTheTransferLimit) {
    const RequestIdentity id = UniqueIdentity();
    ProgramFolderFixture program;
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(FetchHeartbeat(DownTarget(), id));
    EXPECT_EQ(PollCheckLogin(DownTarget(), "t", "", program.Files()).plan.step, CheckLoginStep::KeepPolling);
    EXPECT_EQ(RequestQr(DownTarget(), id, program.Files()).step, QrStep::BadReply);
    EXPECT_FALSE(FetchLogout(DownTarget(), "o", id));
    // The limit is for the four exchanges together, run one after the other, which leaves 3.5 s
    // for each on average.
    EXPECT_LT(SecondsSince(start), 14.0);

    // One request is held back by 6 s while the fetch must be over in under 5, so it is the
    // transfer limit that ends it and not a late answer. With a count of 1 the fault is then used
    // up, and the next beat gets through.
    Control("fault?match=" + UrlEncode("uid=" + id.userId + "&") + "&kind=slow&delay=6&count=1");
    start = GetTickCount64();
    EXPECT_FALSE(FetchHeartbeat(TestTarget(), id));
    EXPECT_LT(SecondsSince(start), 5.0);
    // The next beat is answered again.
    EXPECT_TRUE(FetchHeartbeat(TestTarget(), id));
}

TEST(ServerFileDownload, TimeLimitAndSchemes) {
    ProgramFolderFixture program;
    const std::wstring file = program.Path() + L"\\imgtmp\\limited.bin";
    AccountServiceTarget target = TestTarget();
    // Between the limit of 2 s and the server's delay of 6000 ms lies the bound of 5 s checked
    // below, so a download that waited for the server would fail the test.
    target.downloadLimitSeconds = 2;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(DownloadServerFile(target, HttpBase() + "/gen/4000/limit-" + UniqueIdentity().mac + "?delay=6000", file));
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_FALSE(FileExists(file));
    // The same short limit without the delay, which shows that the limit does not hinder an
    // ordinary download.
    EXPECT_TRUE(DownloadServerFile(target, HttpBase() + "/gen/4000/limit-" + UniqueIdentity().mac, file));
    // Relies on UniqueIdentity() giving the same mac at each call within this test, since the
    // expected bytes are generated from the name in the address.
    EXPECT_EQ(ReadFileBytes(file), GeneratedBytes("limit-" + UniqueIdentity().mac, 4000));
    // The count is compared before and after, so entries already in the log do not matter; the
    // refusal must come without a request.
    const size_t before = RequestLog("/gen/4000/refused-").size();
    EXPECT_FALSE(DownloadServerFile(target, "ftp://localhost/gen/4000/refused-x", file + L"2"));
    EXPECT_EQ(RequestLog("/gen/4000/refused-").size(), before);
    EXPECT_FALSE(FileExists(file + L"2"));
}
