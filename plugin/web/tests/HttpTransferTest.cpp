/*
 * Runs HttpTransfer's Get and Download against a test web server and checks the result from
 * several sides: returned text, files on disk, a named completion event, captured standard output,
 * the server's request log and the program's own log. The Download fixture uses one unique name
 * for the URL, the expected bytes and the log filter, so a test can tell its own requests apart. A
 * typical download test plants an old target or a partial ".dl" file, runs the transfer, then
 * compares both paths and the Range header the server saw. The event object has to exist before
 * the transfer that is expected to set it, and captured output has to be finished before an
 * assertion can leave the test.
 */
#include "plugin/web/HttpTransfer.h"

#include <winsock2.h>
#include <windows.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <thread>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/web/tests/JslogReader.h"
#include "plugin/web/tests/OperatorClient.h"
#include "tests/support/TestPaths.h"

namespace {

// <chrono> does not compile with the narrow literals in code page 936.
double SecondsSince(ULONGLONG start) {
    // The tick count is in milliseconds and advances in steps of roughly 10 to 16 ms, so callers
    // compare against bounds with generous slack.
    return static_cast<double>(GetTickCount64() - start) / 1000.0;
}

// A loopback port with a bound socket that does not listen: connecting is refused.
class ClosedPort {
public:
    ClosedPort() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The port stays zero here, which makes bind choose a free one; getsockname then reads
        // back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        // The socket stays bound until this point, so no other program can take the port and start
        // answering on it during the test. It is closed before WSACleanup ends Winsock use for
        // this object.
        closesocket(socket_);
        WSACleanup();
    }
    int Port() const { return port_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
};

// The completion event as the account window holds it: auto-reset, not signalled.
class DownloadEvent {
public:
    DownloadEvent() : event_(CreateEventA(nullptr, FALSE, FALSE, "EVENT_QR_DOWNRET_QUELLAN")) {}
    // A zero timeout only polls. Because the event is auto-reset, a true result also clears it, so
    // a second call returns false until the event is set again.
    bool Signalled() const { return WaitForSingleObject(event_.Get(), 0) == WAIT_OBJECT_0; }

private:
    UniqueHandle event_;
};

// What the program writes to its standard output while the object lives.
class StdoutCapture {
public:
    explicit StdoutCapture(const std::wstring& file) : file_(file) {
        // Text already buffered belongs to the old destination and has to leave before descriptor
        // 1 is switched, or it would end up in the capture file.
        std::fflush(stdout);
        saved_ = _dup(1);
        int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
        _dup2(fd, 1);
        // Descriptor 1 now refers to the file by itself, so the extra descriptor can go.
        _close(fd);
    }
    // Restores the real standard output and returns what was captured. Call it once, and before
    // any ASSERT that could return from the test, because nothing else puts the output back. The
    // flush comes first, while descriptor 1 still points to the file; otherwise the last text
    // would go to the console.
    std::string Finish() {
        std::fflush(stdout);
        _dup2(saved_, 1);
        _close(saved_);
        return ReadFileBytes(file_);
    }

private:
    std::wstring file_;
    int saved_;
};

std::string Ansi(const std::wstring& path) {
    return WideToAnsi(path);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class Download : public testing::Test {
protected:
    // For example, Url(5000, "cut=1") gives the base, then "/gen/5000/", the unique name and
    // "?cut=1". The query switches on a server behaviour for that request.
    std::string Url(size_t size, const std::string& query = "") const {
        return HttpBase() + "/gen/" + std::to_string(size) + "/" + name_ + (query.empty() ? "" : "?" + query);
    }
    // The bytes depend on the name and the size, and the resume tests rely on shorter content
    // being a prefix of longer: Content(1000) serves as the first part of Content(5000).
    std::string Content(size_t size) const { return GeneratedBytes(name_, size); }
    std::vector<LoggedRequest> Requests() const { return RequestLog("/" + name_); }

    // Declaration order matters: target_ is built from folder_ and temp_ from target_, and members
    // are initialised in the order they are declared.
    ScratchFolder folder_{L"web-download"};
    const std::string name_ = UniqueTag() + ".bin";
    const std::wstring target_ = folder_.File(L"picture.png");
    // The transfer collects its bytes under this name and resumes from it, so tests plant a part
    // here or check what is left of one.
    const std::wstring temp_ = target_ + L".dl";
};

}  // namespace

TEST(HttpGet, ErrorPagesAreSuccessesWithTheirBody) {
    // Get reports whether a reply arrived, not whether its status was good. Download differs: the
    // same two codes are failures there.
    for (const char* code : {"404", "500"}) {
        std::string body;
        EXPECT_TRUE(HttpTransfer(TestCa()).Get(HttpBase() + "/status/" + code + "/" + UniqueTag(), body)) << code;
        EXPECT_NE(body.find(code), std::string::npos) << body;
    }
}

TEST(HttpGet, AppendsToTheCallersText) {
    std::string body = "before:";
    ASSERT_TRUE(HttpTransfer(TestCa()).Get(HttpBase() + "/gen/10/" + UniqueTag(), body));
    // The tag is requested again instead of being stored, so this comparison needs UniqueTag() to
    // return the same value throughout one test.
    EXPECT_EQ(body, "before:" + GeneratedBytes(UniqueTag(), 10));
}

TEST(HttpGet, GivesUpAfterThreeSeconds) {
    std::string body;
    const ULONGLONG start = GetTickCount64();
    // The server would answer after 6 seconds. The bounds below enclose the three-second limit,
    // and the upper one stays under 6 so that a late answer cannot pass for a time-out.
    EXPECT_FALSE(HttpTransfer(TestCa()).Get(HttpBase() + "/slow/6000/" + UniqueTag(), body));
    const double elapsed = SecondsSince(start);
    EXPECT_EQ(body, "");
    EXPECT_GE(elapsed, 2.5);
    EXPECT_LT(elapsed, 5.0);
}

TEST(HttpGet, ClosedPortFailsWithAnEmptyBody) {
    ClosedPort closed;
    for (const char* scheme : {"http", "https"}) {
        std::string body;
        EXPECT_FALSE(HttpTransfer(TestCa()).Get(std::string(scheme) + "://localhost:" + std::to_string(closed.Port()) +
                                                    "/x",
                                                body))
            << scheme;
        EXPECT_EQ(body, "");
    }
}

TEST(HttpGet, VerifiesCertificateAndHostAgainstTheTrustStore) {
    struct Case {
        std::string base;
        std::string trustStore;
        bool accepted;
    } cases[] = {
        {ApiBase(), TestCa(), true},
        {Api2Base(), TestCa(), true},
        {ExpiredBase(), TestCa(), false},
        {WrongHostBase(), TestCa(), false},
        {UntrustedBase(), TestCa(), false},
        // A configured CA file that is missing refuses rather than trusting anything.
        {ApiBase(), TestCa() + ".missing", false},
    };
    for (const Case& c : cases) {
        std::string body;
        const bool ok = HttpTransfer(c.trustStore).Get(c.base + "/status/200/" + UniqueTag(), body);
        EXPECT_EQ(ok, c.accepted) << c.base << " " << c.trustStore;
        // The status page has a body, so an empty string has to go together with refusal: nothing
        // from a rejected server may reach the caller.
        EXPECT_EQ(body.empty(), !c.accepted) << c.base;
    }
}

TEST_F(Download, FetchesTheFileReplacesTheTargetAndSetsTheEvent) {
    DownloadEvent event;
    ASSERT_TRUE(WriteFileBytes(target_, "old picture"));
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000), target_, 0));
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    EXPECT_FALSE(Exists(temp_));
    EXPECT_TRUE(event.Signalled());
    const auto requests = Requests();
    // Without a part there is nothing to resume, so no HEAD probe is sent and the single GET
    // carries no Range.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].verb, "GET");
    EXPECT_EQ(requests[0].range, "");
}

TEST_F(Download, WorksOverHttpsWithTheTestCa) {
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(ApiBase() + "/gen/3000/" + name_, target_, 0));
    EXPECT_EQ(ReadFileBytes(target_), Content(3000));
    // A separate target name is used because target_ already exists from the successful download
    // and would hide whether this one wrote anything.
    EXPECT_FALSE(HttpTransfer(TestCa()).Download(ExpiredBase() + "/gen/3000/" + name_, target_ + L"2", 0));
    EXPECT_FALSE(Exists(target_ + L"2"));
}

TEST_F(Download, ResumesWithTheProbedLength) {
    ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000), target_, 0));
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].verb, "HEAD");
    EXPECT_EQ(requests[1].verb, "GET");
    // The range starts at the size of the part and ends at the probed length. That end is one past
    // the last byte, 4999, and HTTP servers cut such a range to the end of the file.
    EXPECT_EQ(requests[1].range, "bytes=1000-5000");
    EXPECT_EQ(requests[1].status, 206);
}

TEST_F(Download, ResumesOpenEndedWhenTheProbeFails) {
    ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
    StdoutCapture output(folder_.File(L"stdout.txt"));
    const bool ok = HttpTransfer(TestCa()).Download(Url(5000, "headfail=1"), target_, 0);
    // Output is restored before the assertion below, which would otherwise leave the test with
    // standard output still redirected.
    const std::string printed = output.Finish();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    EXPECT_EQ(Requests().back().range, "bytes=1000-");
    // curl_easy_strerror of the failed probe, and a line end.
    EXPECT_EQ(printed, "Server returned nothing (no headers, no data)\n");
}

TEST_F(Download, ResumesOpenEndedWhenNoLengthIsKnown) {
    ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000, "nolength=1"), target_, 0));
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    // Here the probe itself succeeds but reports no length, so the range has no end.
    EXPECT_EQ(Requests().back().range, "bytes=1000-");
}

TEST_F(Download, EmptyTemporaryFileIsNotResumed) {
    ASSERT_TRUE(WriteFileBytes(temp_, ""));
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(4000), target_, 0));
    EXPECT_EQ(ReadFileBytes(target_), Content(4000));
    // A part of zero bytes counts as no part: one plain GET and no probe.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].range, "");
}

TEST_F(Download, CutTransferKeepsThePartAndTheNextAttemptResumesIt) {
    DownloadEvent event;
    EXPECT_FALSE(HttpTransfer(TestCa()).Download(Url(5000, "cut=1"), target_, 0));
    EXPECT_FALSE(Exists(target_));
    // The server stops halfway through the 5000 bytes. The 2500 received stay in the temporary
    // file, and the second attempt below asks for bytes from 2500 on.
    EXPECT_EQ(ReadFileBytes(temp_), Content(2500));
    EXPECT_FALSE(event.Signalled());

    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000), target_, 0));
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    EXPECT_EQ(Requests().back().range, "bytes=2500-5000");
    EXPECT_TRUE(event.Signalled());
}

TEST_F(Download, ServerIgnoringTheRangeRestartsTheTemporaryFile) {
    ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000, "norange=1"), target_, 0));
    // The server sends all 5000 bytes with status 200 despite the range. Appending them to the
    // 1000 already there would give 6000, so the part has to be overwritten from its start.
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    const auto last = Requests().back();
    EXPECT_EQ(last.range, "bytes=1000-5000");
    EXPECT_EQ(last.status, 200);
}

TEST_F(Download, ErrorPageIsAFailureAndWritesNothing) {
    DownloadEvent event;
    for (const char* code : {"404", "500"}) {
        EXPECT_FALSE(HttpTransfer(TestCa()).Download(HttpBase() + "/status/" + code + "/" + UniqueTag(), target_, 0))
            << code;
        EXPECT_FALSE(Exists(target_)) << code;
        EXPECT_FALSE(Exists(temp_)) << code;
    }
    EXPECT_FALSE(event.Signalled());
}

TEST_F(Download, PartTheServerCannotContinueIsDroppedAndTheNextAttemptStartsOver) {
    // A part that already holds the whole length asks for a range the server refuses (416).
    ASSERT_TRUE(WriteFileBytes(temp_, Content(5000)));
    // The range would start at byte 5000 while the last byte is 4999. The part has to be dropped
    // on this refusal, or later attempts would ask for the same impossible range again.
    EXPECT_FALSE(HttpTransfer(TestCa()).Download(Url(5000), target_, 0));
    EXPECT_EQ(Requests().back().status, 416);
    EXPECT_FALSE(Exists(target_));
    EXPECT_FALSE(Exists(temp_));

    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000), target_, 0));
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    EXPECT_EQ(Requests().back().range, "");
}

TEST_F(Download, EmptyUrlOrTargetTouchesNothing) {
    ASSERT_TRUE(WriteFileBytes(target_, "kept"));
    EXPECT_FALSE(HttpTransfer(TestCa()).Download("", target_, 0));
    EXPECT_FALSE(HttpTransfer(TestCa()).Download(Url(100), L"", 0));
    EXPECT_EQ(ReadFileBytes(target_), "kept");
    EXPECT_FALSE(Exists(temp_));
    // An empty address or path is rejected before anything is sent, so not even a probe shows up
    // in the log.
    EXPECT_TRUE(Requests().empty());
}

TEST_F(Download, ClosedPortLeavesNoFiles) {
    ClosedPort closed;
    EXPECT_FALSE(HttpTransfer(TestCa()).Download("http://localhost:" + std::to_string(closed.Port()) + "/x",
                                                 target_, 0));
    EXPECT_FALSE(Exists(target_));
    EXPECT_FALSE(Exists(temp_));
}

TEST_F(Download, SecondDownloadToTheSameTargetIsRefusedWhileTheFirstRuns) {
    bool first = false;
    // The thread writes the result by reference, so it is read only after join.
    std::thread running([&] { first = HttpTransfer(TestCa()).Download(Url(3000, "delay=1500"), target_, 0); });
    // The first has claimed the target long before its server answers.
    Sleep(500);
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(HttpTransfer(TestCa()).Download(Url(3000), target_, 0));
    // The server holds the first reply for 1500 ms. A quick return shows that the second call is
    // refused at once and does not wait for the first to end.
    EXPECT_LT(SecondsSince(start), 0.5);
    running.join();
    EXPECT_TRUE(first);
    EXPECT_EQ(ReadFileBytes(target_), Content(3000));
    EXPECT_EQ(Requests().size(), 1u);
    // Once it is done, the target is free again.
    EXPECT_TRUE(HttpTransfer(TestCa()).Download(Url(3000), target_, 0));
}

// Redirects are not followed, and informational or empty answers are not content: none of
// them is the file, whatever part or old target is there.
TEST_F(Download, OnlyAReplyThatCarriesTheFileIsTheFile) {
    DownloadEvent event;
    struct Case {
        const char* code;
        bool withPart;
    } cases[] = {{"301", false}, {"302", false}, {"302", true}, {"204", false}, {"204", true}, {"103", false}};
    for (const Case& c : cases) {
        const std::string label = std::string(c.code) + (c.withPart ? " with a part" : "");
        ASSERT_TRUE(WriteFileBytes(target_, "old picture"));
        // All cases share the same two paths, so each one starts by restoring the old target and
        // clearing the part left by the case before.
        DeleteFileW(temp_.c_str());
        if (c.withPart) {
            ASSERT_TRUE(WriteFileBytes(temp_, "an earlier part"));
        }
        EXPECT_FALSE(HttpTransfer(TestCa()).Download(HttpBase() + "/status/" + c.code + "/" + UniqueTag(),
                                                     target_, 0))
            << label;
        EXPECT_EQ(ReadFileBytes(target_), "old picture") << label;
        // The part survives these replies unchanged. That differs from a 416 or a partial reply
        // with the wrong start, after which it is deleted.
        EXPECT_EQ(Exists(temp_), c.withPart) << label;
        if (c.withPart) {
            EXPECT_EQ(ReadFileBytes(temp_), "an earlier part") << label;
        }
    }
    EXPECT_FALSE(event.Signalled());
}

TEST_F(Download, EmptyWholeFileAnsweringARangeReplacesThePart) {
    ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(HttpBase() + "/gen/0/" + name_ + "?norange=1", target_, 0));
    EXPECT_TRUE(Exists(target_));
    EXPECT_EQ(ReadFileBytes(target_), "");
    EXPECT_FALSE(Exists(temp_));
    // The file has length zero, which cannot serve as the end of a range starting at 1000, so the
    // range stays open.
    EXPECT_EQ(Requests().back().range, "bytes=1000-");
}

TEST_F(Download, OnlyASuccessfulProbeGivesTheLength) {
    for (const char* probeStatus : {"404", "302", "500"}) {
        DeleteFileW(target_.c_str());
        ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
        ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000, std::string("headstatus=") + probeStatus), target_, 0))
            << probeStatus;
        EXPECT_EQ(ReadFileBytes(target_), Content(5000)) << probeStatus;
        // A length sent along with an error or redirect describes that reply, not the file, so it
        // must not become the end of the range.
        EXPECT_EQ(Requests().back().range, "bytes=1000-") << probeStatus;
    }
}

TEST_F(Download, ProbeHasTheTransfersTimeLimit) {
    ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
    StdoutCapture output(folder_.File(L"stdout.txt"));
    const ULONGLONG start = GetTickCount64();
    // The last argument is a limit of 2 seconds. The probe would take 8, so it is given up and the
    // GET follows with an open range. The bound of 6 seconds leaves room for both steps yet stays
    // below the server's delay.
    const bool ok = HttpTransfer(TestCa()).Download(Url(5000, "headdelay=8000"), target_, 2);
    const double elapsed = SecondsSince(start);
    const std::string printed = output.Finish();
    EXPECT_LT(elapsed, 6.0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadFileBytes(target_), Content(5000));
    EXPECT_EQ(Requests().back().range, "bytes=1000-");
    EXPECT_EQ(printed, "Timeout was reached\n");
}

TEST_F(Download, PartWhoseSizeCannotBeReadFailsWithoutARequest) {
    struct Case {
        const char* name;
        bool folder;
    } cases[] = {{"part held open without read sharing", false}, {"part is a folder", true}};
    for (const Case& c : cases) {
        UniqueFile holder;
        if (c.folder) {
            ASSERT_TRUE(CreateDirectoryW(temp_.c_str(), nullptr)) << c.name;
        } else {
            ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
            // Sharing only write access makes other attempts to open the file for reading fail
            // while this handle is open.
            holder.Reset(CreateFileW(temp_.c_str(), FILE_WRITE_DATA, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(holder) << c.name;
        }
        // A part that exists but cannot be measured is not treated as missing: the call fails
        // before contacting the server and leaves the part as it was.
        EXPECT_FALSE(HttpTransfer(TestCa()).Download(Url(5000), target_, 0)) << c.name;
        EXPECT_FALSE(Exists(target_)) << c.name;
        EXPECT_TRUE(Requests().empty()) << c.name;
        // The handle has to be released first, since it would also block the read and the delete
        // below. In the folder case it is empty.
        holder.Reset();
        if (c.folder) {
            RemoveDirectoryW(temp_.c_str());
        } else {
            EXPECT_EQ(ReadFileBytes(temp_), Content(1000)) << c.name;
            DeleteFileW(temp_.c_str());
        }
    }
}

TEST_F(Download, PartialReplyMustContinueThePartOrStartAtZero) {
    struct Case {
        const char* name;
        const char* query;
        bool ok;
        const wchar_t* logLine;  // the refusal's, with both numbers
    } cases[] = {
        {"continues the part", "", true, nullptr},
        {"starts at byte 0: the part starts over", "rangestart=0", true, nullptr},
        {"starts elsewhere: refused", "rangestart=500", false, L"下载失败: 续传的起点 500 不是已有部分的大小 1000"},
        {"starts past the part: refused", "rangestart=1500", false, L"下载失败: 续传的起点 1500 不是已有部分的大小 1000"},
    };
    for (const Case& c : cases) {
        DeleteFileW(target_.c_str());
        ASSERT_TRUE(WriteFileBytes(temp_, Content(1000)));
        EXPECT_EQ(HttpTransfer(TestCa()).Download(Url(5000, c.query), target_, 0), c.ok) << c.name;
        // The status is 206 in each case, so it cannot decide the outcome; the start position in
        // the reply does. With a part of 1000 bytes, a start of 500 would repeat 500 bytes when
        // appended, and a start of 1500 would leave a gap of 500.
        EXPECT_EQ(Requests().back().status, 206) << c.name;
        if (c.ok) {
            EXPECT_EQ(ReadFileBytes(target_), Content(5000)) << c.name;
            EXPECT_FALSE(Exists(temp_)) << c.name;
        } else {
            EXPECT_FALSE(Exists(target_)) << c.name;
            EXPECT_TRUE(JslogContains(c.logLine)) << c.name;
            // A part the server does not continue is dropped; the next attempt starts over.
            EXPECT_FALSE(Exists(temp_)) << c.name;
            ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(5000), target_, 0)) << c.name;
            EXPECT_EQ(Requests().back().range, "") << c.name;
            EXPECT_EQ(ReadFileBytes(target_), Content(5000)) << c.name;
        }
    }
}

TEST_F(Download, TargetNeverGoesMissingWhileItIsReplaced) {
    ASSERT_TRUE(WriteFileBytes(target_, "old picture"));
    volatile bool running = true;
    long missing = 0, looks = 0;
    std::thread watcher([&] {
        while (running) {
            // Deleting the old file and then renaming the new one would leave a moment without a
            // target. The watcher polls without pause to catch such a moment during the 30
            // replacements.
            if (GetFileAttributesW(target_.c_str()) == INVALID_FILE_ATTRIBUTES) ++missing;
            ++looks;
        }
    });
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(2000), target_, 0)) << i;
    running = false;
    watcher.join();
    // Shows that the watcher really ran; with no looks, a count of zero missing would prove
    // nothing.
    EXPECT_GT(looks, 30);
    EXPECT_EQ(missing, 0) << "of " << looks << " looks";
    EXPECT_EQ(ReadFileBytes(target_), Content(2000));
}

// A download that a worker is still running while the process ends (its destructors run)
// must neither be joined by a second one nor break the bookkeeping when it finishes.
TEST_F(Download, DownloadRunningWhileTheProcessEndsStaysSound) {
    const std::wstring probe = TestExeFolder() + L"download_exit_probe.exe";
    // Each argument is quoted because paths may contain spaces. The string is not const because
    // CreateProcessW may write to its command line buffer.
    std::wstring command = L"\"" + probe + L"\" \"" + AnsiToWide(Url(3000, "delay=3000")) + L"\" \"" + target_ +
                           L"\" \"" + AnsiToWide(TestCa()) + L"\"";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    UniqueHandle processHandle(process.hProcess), thread(process.hThread);
    ASSERT_EQ(WaitForSingleObject(processHandle.Get(), 30000), WAIT_OBJECT_0);
    // Starts at a value other than zero, so a failed query of the exit code cannot look like
    // success.
    DWORD code = 99;
    GetExitCodeProcess(processHandle.Get(), &code);
    EXPECT_EQ(code, 0u) << "see download_exit_probe for the meaning of the code";
    EXPECT_EQ(ReadFileBytes(target_), Content(3000));
    // The worker's request, and one more once the target was free again; the refused one
    // never reached the server.
    EXPECT_EQ(Requests().size(), 2u);
}

// Download addresses come from the server: only http and https are fetched.
TEST_F(Download, OnlyWebAddressesAreFetched) {
    // The file really exists, so the file address would deliver content if that scheme were
    // allowed; a failure then points to the scheme and not to a missing file.
    ASSERT_TRUE(WriteFileBytes(folder_.File(L"local.png"), "a local file"));
    std::string local = "file:///" + Ansi(folder_.File(L"local.png"));
    // Turns the Windows path into URL form, for example C:\a\local.png into C:/a/local.png.
    for (char& c : local)
        if (c == '\\') c = '/';
    for (const std::string& url : {local, std::string("ftp://localhost:21/x.png"), std::string("dict://localhost/x")}) {
        EXPECT_FALSE(HttpTransfer(TestCa()).Download(url, target_, 0)) << url;
        EXPECT_FALSE(Exists(target_)) << url;
        EXPECT_FALSE(Exists(temp_)) << url;
    }
}

// Bodies past what a reply or a picture can be: the read stops at the limit, fails and keeps
// nothing of it, whether the length is declared or the body just goes on.
TEST(HttpGet, BodyPastTheLimitFailsAndAddsNothing) {
    struct Case {
        std::string target;
        std::string fault;  // kind of a fault rule for the target, "" for none
        bool ok;
    } cases[] = {
        {"/gen/" + std::to_string(HttpTransfer::MaxReplyBytes) + "/" + UniqueTag(), "", true},
        {"/gen/" + std::to_string(HttpTransfer::MaxReplyBytes + 1) + "/" + UniqueTag(), "", false},
        {"/gen/" + std::to_string(HttpTransfer::MaxReplyBytes + 1) + "/" + UniqueTag() + "?nolength=1", "", false},
        {"/gen/1/" + UniqueTag() + "-endless", "endless", false},
        {"/gen/1/" + UniqueTag() + "-hugelength", "hugelength", false},
    };
    for (const Case& c : cases) {
        // Sets up the fault on the server before the request. The target is encoded because it
        // travels as a value inside another query string.
        if (!c.fault.empty()) Control("fault?match=" + UrlEncode(c.target) + "&kind=" + c.fault + "&count=1");
        // The 7 characters already present do not count towards the limit: the accepted case ends
        // at 7 plus MaxReplyBytes. On failure the text is back to exactly these characters, even
        // though part of a body may have arrived.
        std::string body = "before:";
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(HttpTransfer(TestCa()).Get(HttpBase() + c.target, body), c.ok) << c.target;
        EXPECT_LT(SecondsSince(start), 2.5) << c.target;  // stopped by the limit, not by the time-out
        if (c.ok)
            EXPECT_EQ(body.size(), 7 + HttpTransfer::MaxReplyBytes) << c.target;
        else
            EXPECT_EQ(body, "before:") << c.target;
    }
}

TEST_F(Download, FilePastItsLimitFailsAndLeavesNoPart) {
    DownloadEvent event;
    // One byte over the limit is the smallest size that must fail; tooLong - 1 at the end is the
    // largest that must succeed.
    const size_t tooLong = static_cast<size_t>(HttpTransfer::MaxDownloadBytes) + 1;
    struct Case {
        std::string url;
        std::string fault;
    } cases[] = {
        {Url(tooLong), ""},                // declared
        {Url(tooLong, "nolength=1"), ""},  // only counted
        {HttpBase() + "/gen/1/" + name_ + "-endless", "endless"},
        {HttpBase() + "/gen/1/" + name_ + "-hugelength", "hugelength"},
    };
    for (const Case& c : cases) {
        if (!c.fault.empty())
            Control("fault?match=" + UrlEncode(c.url.substr(HttpBase().size())) + "&kind=" + c.fault + "&count=1");
        const ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(HttpTransfer(TestCa()).Download(c.url, target_, 20)) << c.url;
        // Below the 20 seconds given to the transfer, so a pass means the size limit ended it and
        // not the clock.
        EXPECT_LT(SecondsSince(start), 15.0) << c.url;
        EXPECT_FALSE(Exists(target_)) << c.url;
        // Unlike a cut transfer, an oversized one leaves no part, since resuming it could only run
        // into the limit again.
        EXPECT_FALSE(Exists(temp_)) << c.url;
    }
    // Checked before the last download, which succeeds and is therefore kept out of this check.
    EXPECT_FALSE(event.Signalled());
    // The largest file is still fetched.
    ASSERT_TRUE(HttpTransfer(TestCa()).Download(Url(tooLong - 1), target_, 20));
    EXPECT_EQ(ReadFileBytes(target_).size(), tooLong - 1);
}
