/*
 * Runs the account's blocking web exchanges and turns each one into a plain result value. An
 * exchange builds its address, gets the body through Fetch and hands it to a reader; an empty body
 * stands for a refused request as well as a failed transfer. The QR request and the sign-in poll
 * then download pictures to the paths in AccountFiles and judge the outcome by the file on disk.
 * Nothing is remembered between calls, but they share those files and one named event, so two
 * calls that write the same paths must not overlap.
 */
#include "plugin/web/account/AccountService.h"

#include <windows.h>

#include "common/Contract.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/log/DebugLog.h"
#include "plugin/web/ApiRequests.h"
#include "plugin/web/HttpTransfer.h"
#include "plugin/web/account/RoundPicture.h"

namespace {

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder of that name counts as missing, and so does a path whose attributes cannot be read.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A finished download sets the completion event; the window's downloads take that signal
// at once so that it never stands for a later one.
void ConsumeDownloadSignal() {
    UniqueHandle event(OpenEventW(EVENT_ALL_ACCESS, FALSE, QrDownloadEventName));
    // The zero timeout only takes a signal that is already there; it never waits for one. LoginDlg
    // creates the event as auto-reset, so this wait also clears it.
    if (event) WaitForSingleObject(event.Get(), 0);
}

// The reply body, or "" when the request was refused or the transfer failed.
std::string Fetch(const AccountServiceTarget& target, const std::string& url) {
    std::string body;
    if (url.empty()) return body;
    HttpTransfer transfer(target.trustStore);
    // A transfer that broke off may have left part of a body, which must not reach a reader as if
    // it were whole.
    if (!transfer.Get(url, body)) body.clear();
    return body;
}

}  // namespace

AccountFiles AccountFiles::InFolder(const std::wstring& programFolder) {
    AccountFiles files;
    files.qrImagePath = programFolder + L"\\imgtmp\\loginqr.png";
    files.picturePath = programFolder + L"\\imgtmp\\face.png";
    files.avatarPath = programFolder + L"\\imgtmp\\userface.png";
    return files;
}

bool DownloadServerFile(const AccountServiceTarget& target, const std::string& url, const std::wstring& file) {
    if (!IsFetchableAddress(url)) {
        WriteDebugLog(L"拒绝下载非 http/https 地址");
        return false;
    }
    HttpTransfer transfer(target.trustStore);
    const bool done = transfer.Download(url, file, target.downloadLimitSeconds);
    // Done after a failed download too, so that the event is left in the same state either way.
    ConsumeDownloadSignal();
    return done;
}

QrResult RequestQr(const AccountServiceTarget& target, const RequestIdentity& id, const AccountFiles& files) {
    QrResult result;
    const std::string url = BuildAccessTokenUrl(id, target.primaryApiBase);
    WriteDebugLog(L"请求登陆 -> %s", AnsiToWide(url).c_str());
    const auto reply = ReadAccessTokenReply(Fetch(target, url));
    if (!reply) {
        result.step = QrStep::BadReply;
        return result;
    }
    // A reply without a status counts as 0 and is therefore refused.
    if (reply->status.value_or(0) != 1) {
        WriteDebugLog(L"登陆请求失败");
        result.step = QrStep::Refused;
        return result;
    }
    // Holds for the early returns below, until the picture file is known to be in place.
    result.step = QrStep::Incomplete;
    if (!reply->hasData) return result;
    // Handed back even when qrurl turns out empty; without a QR on show the window does not poll
    // with it.
    result.token = reply->token;
    const std::string qrurl = reply->qrurl.value_or("");
    if (qrurl.empty() || reply->token.value_or("").empty()) return result;

    WriteDebugLog(L"登陆请求成功,准备获取登陆二维码");
    DownloadServerFile(target, qrurl, files.qrImagePath);
    if (!FileExists(files.qrImagePath)) {
        WriteDebugLog(L"下载二维码失败...");
        result.step = QrStep::DownloadFailed;
        return result;
    }
    result.step = QrStep::Ready;
    return result;
}

PollResult PollCheckLogin(const AccountServiceTarget& target, const std::string& token,
                          const std::string& currentOpenid, const AccountFiles& files) {
    PollResult result;
    const std::string url = BuildCheckLoginUrl(token, target.primaryApiBase);
    // The token's value is taken out of the address before it is logged.
    WriteDebugLog(L"请求用户信息 -> %s", AnsiToWide(WithoutParameterValue(url, "token")).c_str());
    result.plan = PlanCheckLogin(ReadCheckLoginReply(Fetch(target, url)), currentOpenid);
    if (result.plan.step == CheckLoginStep::NoOpenid) WriteDebugLog(L"获取用户信息失败 ");
    if (result.plan.step != CheckLoginStep::ShowAccount) return result;

    // Both old pictures go before the download, so that the existence checks below speak of this
    // poll's files and not of an earlier user's.
    DeleteFileW(files.picturePath.c_str());
    DeleteFileW(files.avatarPath.c_str());
    DownloadServerFile(target, result.plan.face, files.picturePath);
    // Blocks the worker, by default for a second, so a poll that finds an account lasts at least
    // that long.
    Sleep(target.pictureSettleMs);
    result.pictureArrived = FileExists(files.picturePath);
    if (result.pictureArrived) MakeRoundPicture(files.picturePath, files.avatarPath);
    result.roundPictureMade = FileExists(files.avatarPath);
    return result;
}

std::optional<QnttlReply> FetchHeartbeat(const AccountServiceTarget& target, const RequestIdentity& id) {
    return ReadQnttlReply(Fetch(target, BuildQnttlUrl(id, target.secondaryApiBase)));
}

std::optional<LogoutReply> FetchLogout(const AccountServiceTarget& target, const std::string& openid,
                                       const RequestIdentity& id) {
    return ReadLogoutReply(Fetch(target, BuildLogoutUrl(openid, id, target.primaryApiBase)));
}
