#include "client/WinHttpWrapper.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "LoopbackHttpServer.h"
#include "tests/support/DebugOutputCapture.h"

namespace {

std::string LongBody() {
    std::string body;
    for (int i = 0; body.size() < 1000; ++i) body += "line " + std::to_string(i) + " \xBC\xD3\xCB\xD9\n";  // 加速
    body.push_back('\xFF');
    return body;
}

}  // namespace

TEST(CWinHttpWrpper, BodyLongerThanOnePieceArrivesWhole) {
    const std::string body = LongBody();
    LoopbackHttpServer server({"200 OK", body});
    DebugOutputCapture capture;
    const RequestResult result = CWinHttpWrpper(server.Url("/statclient?channel=zizura&x=1"));
    EXPECT_EQ(result.success, 1);
    EXPECT_EQ(result.body, body);
    const std::vector<std::string> expectedLines = {"GET /statclient?channel=zizura&x=1 HTTP/1.1"};
    EXPECT_EQ(server.RequestLines(), expectedLines);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(CWinHttpWrpper, ErrorPagesAndEmptyBodiesAreBodies) {
    struct Case {
        std::string status, body;
    };
    for (const Case& c : {Case{"404 Not Found", "no such page"}, Case{"500 Internal Server Error", "oops"},
                          Case{"200 OK", ""}}) {
        LoopbackHttpServer server({c.status, c.body});
        const RequestResult result = CWinHttpWrpper(server.Url("/x"));
        EXPECT_EQ(result.success, 1) << c.status;
        EXPECT_EQ(result.body, c.body) << c.status;
    }
}

TEST(CWinHttpWrpper, UnreachableServiceIsTheSendFailureLine) {
    const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/statclient";
    DebugOutputCapture capture;
    const RequestResult result = CWinHttpWrpper(url);
    EXPECT_EQ(result.success, 0);
    EXPECT_EQ(result.body, "");
    const std::vector<std::string> expected = {
        "[CWinHttpWrpper]  failed to WinHttpSendRequest, 12029 ==\xA1\xB7 URL:" + url + " \n"};  // ==》
    EXPECT_EQ(capture.Lines(), expected);
}

TEST(CWinHttpWrpper, AddressThatIsNotAnHttpAddressFailsAtTheStart) {
    DebugOutputCapture capture;
    const RequestResult result = CWinHttpWrpper("not an address");
    EXPECT_EQ(result.success, 0);
    EXPECT_EQ(result.body, "");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    int code = 0;
    ASSERT_EQ(sscanf(lines[0].c_str(), "failed to WinHttpCrackUrl, %d  ==", &code), 1) << lines[0];
    EXPECT_NE(code, 0);
    EXPECT_EQ(lines[0].substr(lines[0].find("  ==")), "  ==\xA1\xB7 URL:not an address \n");
}

TEST(CWinHttpWrpper, NoReplyAtAllIsNotASuccess) {
    LoopbackHttpServer::Reply silent;
    silent.silent = true;  // the service reads the request and hangs up
    LoopbackHttpServer server(silent);
    DebugOutputCapture capture;
    const RequestResult result = CWinHttpWrpper(server.Url("/statclient"));
    EXPECT_EQ(result.success, 0);
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(server.RequestLines().size(), 1u);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[CWinHttpWrpper]  failed to WinHttpReceiveResponse, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].find(" ==")), " ==\xA1\xB7 URL:" + server.Url("/statclient") + " \n");
}

// A body past the limit, declared or sent, is read no further: the failure and one line.
TEST(CWinHttpWrpper, BodyPastTheLimitIsNotReadOn) {
    constexpr size_t limit = 4096;
    struct Case {
        const char* name;
        LoopbackHttpServer::Reply reply;
        int success;
    } cases[] = {
        {"at the limit", {"200 OK", std::string(limit, 'a')}, 1},
        {"one byte over", {"200 OK", std::string(limit + 1, 'a')}, 0},
        {"declared 3 GB", {"200 OK", "", 3LL * 1024 * 1024 * 1024, false, true}, 0},
        {"endless", {"200 OK", "", -1, false, true}, 0},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server(c.reply);
        DebugOutputCapture capture;
        const std::string url = server.Url("/statclient");
        const ULONGLONG start = GetTickCount64();
        const RequestResult result = CWinHttpWrpper(url, limit);
        EXPECT_LT(GetTickCount64() - start, 5000u) << c.name;
        EXPECT_EQ(result.success, c.success) << c.name;
        if (c.success) {
            EXPECT_EQ(result.body.size(), limit) << c.name;
            EXPECT_TRUE(capture.Lines().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(result.body, "") << c.name;
        const std::vector<std::string> lines = {"[CWinHttpWrpper]  reply longer than 4096 bytes, not read ==\xA1\xB7 URL:" +
                                                url + " \n"};
        EXPECT_EQ(capture.Lines(), lines) << c.name;
        EXPECT_LT(server.EndlessBytesSent(), 64ULL * 1024 * 1024) << c.name;
    }
}
