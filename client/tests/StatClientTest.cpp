#include "client/StatClient.h"

#include <gtest/gtest.h>

#include <string>

#include "LoopbackHttpServer.h"
#include "client/VerIni.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

TEST(StatClient, ReportCarriesTheChannelUnencoded) {
    struct Case {
        std::wstring edition;  // empty: no "ver.ini" at all
        std::string query;
    };
    const Case cases[] = {
        {L"zizura", "channel=zizura"},
        {L"", "channel=rarazizezo"},
        {L"a+b=c&d/e", "channel=a+b=c&d/e"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder(L"stat");
        if (!c.edition.empty()) WriteSettings(folder.File(L"ver.ini"), c.edition, 0, 0);
        LoopbackHttpServer server({"200 OK", "ok"});
        DebugOutputCapture capture;
        const RequestResult result = StatClientReport(folder.File(L"ver.ini"), server.Url("/statclient"));
        EXPECT_EQ(result.success, 1);
        EXPECT_EQ(result.body, "ok");
        const std::vector<std::string> requests = {"GET /statclient?" + c.query + " HTTP/1.1"};
        EXPECT_EQ(server.RequestLines(), requests);
        const std::vector<std::string> lines = {"[CLoginWnd] StatClientProc: Result ==> [ok], Code ==> [1] \n"};
        EXPECT_EQ(capture.Lines(), lines);
    }
}

TEST(StatClient, UnreachableServiceGivesTheFailureAndAnEmptyReport) {
    ScratchFolder folder(L"stat");
    WriteSettings(folder.File(L"ver.ini"), L"zizura", 0, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/statclient";
    DebugOutputCapture capture;
    const RequestResult result = StatClientReport(folder.File(L"ver.ini"), base);
    EXPECT_EQ(result.success, 0);
    const std::vector<std::string> lines = {
        "[CWinHttpWrpper]  failed to WinHttpSendRequest, 12029 ==\xA1\xB7 URL:" + base + "?channel=zizura \n",
        "[CLoginWnd] StatClientProc: Result ==> [], Code ==> [0] \n"};
    EXPECT_EQ(capture.Lines(), lines);
}

TEST(StatClient, AddressThatDoesNotFitIsNotSentCut) {
    ScratchFolder folder(L"stat");
    WriteSettings(folder.File(L"ver.ini"), std::wstring(60, L'c'), 0, 0);
    LoopbackHttpServer server({"200 OK", "ok"});
    const std::string base = server.Url("/statclient/" + std::string(180, 'p'));  // with the query: 256 or more
    DebugOutputCapture capture;
    const RequestResult result = StatClientReport(folder.File(L"ver.ini"), base);
    EXPECT_EQ(result.success, 0);
    Sleep(200);
    EXPECT_TRUE(server.Requests().empty());
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("[CLoginWnd] StatClientProc: address too long, not sent: ", 0), 0u);
    EXPECT_EQ(lines[1], "[CLoginWnd] StatClientProc: Result ==> [], Code ==> [0] \n");

    // One byte less than the buffer still goes out whole.
    const std::string fits = server.Url("/s/" + std::string(255 - server.Url("/s/").size() - 70, 'p'));
    ASSERT_EQ(fits.size() + 70, 255u);
    EXPECT_EQ(StatClientReport(folder.File(L"ver.ini"), fits).success, 1);
    ASSERT_EQ(server.RequestLines().size(), 1u);
    EXPECT_NE(server.RequestLines()[0].find("?channel=" + std::string(60, 'c') + " HTTP/1.1"), std::string::npos);
}

// The statistics address is plain HTTP: anyone on the path can answer it. An answer with no
// end, or one that declares gigabytes, is read no further than a word could be.
TEST(StatClient, EndlessOrHugeAnswerIsAFailedReport) {
    const LoopbackHttpServer::Reply replies[] = {
        {"200 OK", "", -1, false, true},
        {"200 OK", "", 3LL * 1024 * 1024 * 1024, false, true},
        {"200 OK", std::string(StatReplyMaxBytes + 1, 'k')},
    };
    for (const auto& reply : replies) {
        ScratchFolder folder(L"stat");
        WriteSettings(folder.File(L"ver.ini"), L"zizura", 0, 0);
        LoopbackHttpServer server(reply);
        DebugOutputCapture capture;
        const RequestResult result = StatClientReport(folder.File(L"ver.ini"), server.Url("/statclient"));
        EXPECT_EQ(result.success, 0);
        EXPECT_EQ(result.body, "");
        const std::vector<std::string> lines = {
            "[CWinHttpWrpper]  reply longer than 4096 bytes, not read ==\xA1\xB7 URL:" +
                server.Url("/statclient") + "?channel=zizura \n",
            "[CLoginWnd] StatClientProc: Result ==> [], Code ==> [0] \n"};
        EXPECT_EQ(capture.Lines(), lines) << reply.declaredLength;
        EXPECT_LT(server.EndlessBytesSent(), 64ULL * 1024 * 1024);
    }
}
