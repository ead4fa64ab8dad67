/*
 * Runs the version request until a reply can be read, and sends the exit report once. The
 * parameterless entry points supply the default target, the shared identity and the static notice
 * link; the Run functions take these as arguments. Both block the calling thread for the transfer,
 * and the check also for the delay between attempts.
 */
#include "plugin/web/VersionCheck.h"

#include <windows.h>

#include "common/TextConvert.h"
#include "plugin/web/ApiReply.h"
#include "plugin/web/ApiRequests.h"
#include "plugin/web/ApiTime.h"
#include "plugin/web/HttpTransfer.h"
#include "plugin/log/DebugLog.h"

namespace {

std::string& NoticeLinkStore() {
    static std::string link;
    return link;
}

}  // namespace

std::string NoticeLink() {
    return NoticeLinkStore();
}

namespace {

// Sleeps `milliseconds`, or less when `stop` (may be null) is set; true when it was.
bool WaitForStop(HANDLE stop, DWORD milliseconds) {
    if (!stop) {
        Sleep(milliseconds);
        return false;
    }
    return WaitForSingleObject(stop, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace

int RunVersionCheck(const VersionCheckTarget& target, const RequestIdentity& id, std::string& noticeLink, HANDLE stop) {
    for (;;) {
        // Built anew each round, so that every attempt carries the current ApiTime.
        const std::string url = BuildVtypeUrl(id, ApiTime(), target.apiBase);
        WriteDebugLog(L"检测支持版本... %s", AnsiToWide(url).c_str());
        // Get appends, so each attempt needs its own empty body.
        std::string body;
        // A refused request (logged by its builder) counts as a failed transfer.
        if (url.empty() || !HttpTransfer(target.trustStore).Get(url, body)) WriteDebugLog(L"检测版本失败");
        std::optional<VtypeReply> reply = ReadVtypeReply(body);
        if (!reply) {
            // The event is looked at only here, between attempts; a transfer already running
            // finishes first.
            if (WaitForStop(stop, target.retryDelayMs)) return -1;
            continue;
        }
        // Only an info that is present and differs from "success" refuses; a missing one passes.
        if (reply->info && *reply->info != "success") return -1;
        if (!reply->hasData) return -1;
        // Stored before useflag is judged, so the link is kept even when the result is -1.
        if (reply->noticeUrl) noticeLink = *reply->noticeUrl;
        return reply->useflag.value_or(-1);
    }
}

int VersionCheck() {
    return RunVersionCheck(VersionCheckTarget{}, TheRequestIdentity(), NoticeLinkStore());
}

void RunExitReport(const VersionCheckTarget& target, const RequestIdentity& id) {
    const std::string url = BuildDockUrl(id, ApiTime(), target.apiBase);
    WriteDebugLog(L"退出打点... %s", AnsiToWide(url).c_str());
    if (url.empty()) return;  // refused by its builder, which logged why
    std::string body;
    // The outcome is ignored: one attempt, no retry.
    HttpTransfer(target.trustStore).Get(url, body);
}

void SendExitReport() {
    RunExitReport(VersionCheckTarget{}, TheRequestIdentity());
}
