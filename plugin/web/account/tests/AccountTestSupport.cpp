/*
 * Gives the account tests identities of their own, service targets, a scratch program folder and
 * waits that go on handling messages. A test scripts replies through Control by a piece of the
 * request's target and later counts requests by such a piece, so the unique identity is what keeps
 * its scripts and counts apart from those of other tests. The waits handle the calling thread's
 * messages, so they belong on the thread that owns the window under test.
 */
#include "AccountTestSupport.h"

#include <functional>

#include <gtest/gtest.h>

RequestIdentity UniqueIdentity() {
    char tag[40];
    // Eight hex digits, a dash and at most ten decimal digits: 19 characters plus the terminator,
    // within the 40.
    wsprintfA(tag, "%08X-%u", static_cast<unsigned>(std::hash<std::string>()(UniqueTag())),
              static_cast<unsigned>(GetCurrentProcessId()));
    return RequestIdentity{"00:11:22:33:44:55", std::string("ACC-") + tag, "10.2.3.4", std::string("uid-") + tag};
}

AccountServiceTarget TestTarget() {
    AccountServiceTarget target;
    target.primaryApiBase = ApiBase();
    target.secondaryApiBase = Api2Base();
    target.trustStore = TestCa();
    target.pictureSettleMs = 0;
    return target;
}

AccountServiceTarget DownTarget() {
    AccountServiceTarget target = TestTarget();
    target.primaryApiBase = "https://localhost:9";
    target.secondaryApiBase = "https://localhost:9";
    return target;
}

ProgramFolderFixture::ProgramFolderFixture() : folder_(std::make_unique<ScratchFolder>(L"account")) {
    CreateDirectoryW((Path() + L"\\imgtmp").c_str(), nullptr);
    for (const wchar_t* name : {L"defUser.png", L"MdefUser.png"}) {
        const std::wstring from = std::wstring(ACCOUNT_TEST_ASSETS) + L"\\imgtmp\\" + name;
        EXPECT_TRUE(CopyFileW(from.c_str(), (Path() + L"\\imgtmp\\" + name).c_str(), FALSE)) << "no " << name;
    }
}

std::wstring ProgramFolderFixture::Path() const {
    std::wstring path = folder_->Path();
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        // Reached after the queue was emptied, so even a timeout of 0 handles what was waiting;
        // the last done() catches a condition that has just turned true.
        if (GetTickCount64() >= end) return done();
        // Wakes for new input, or after 20 ms at the latest, because done() may depend on a worker
        // or on the substitute's log, which post no message here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

size_t CountRequests(const std::string& method, const std::string& match) {
    size_t n = 0;
    // By the target: a request answered by a scripted fault has no method in the log.
    for (const auto& r : RequestLog(match))
        if (r.target.find("method=" + method + "&") != std::string::npos) ++n;
    return n;
}

void ScriptBody(const std::string& match, const std::string& body, int count) {
    // Both values are encoded because they may hold an ampersand themselves: a match of
    // "openid=x&" would otherwise end early.
    Control("fault?match=" + UrlEncode(match) + "&kind=body&count=" + std::to_string(count) +
            "&body=" + UrlEncode(body));
}
