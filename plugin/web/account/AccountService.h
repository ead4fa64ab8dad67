// The account's exchanges with the web API, each one blocking and run on a worker thread:
// the QR session (accessToken and the QR picture), one checklogin poll with the user's
// picture, one qnttl heartbeat and one logout. Results are plain values; the window
// applies them on its own thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "BuildSettings.h"
#include "plugin/web/ApiReply.h"
#include "plugin/web/RequestIdentity.h"
#include "plugin/web/account/AccountRules.h"

// Where the exchanges go; the defaults are the build's.
struct AccountServiceTarget {
    std::string primaryApiBase = BuildSettings::PrimaryApiBase;    // accessToken, checklogin, logout
    std::string secondaryApiBase = BuildSettings::SecondaryApiBase;  // qnttl
    std::string trustStore = BuildSettings::TrustStore;
    long downloadLimitSeconds = ServerAddressDownloadLimitSeconds;
    // The pause after the user's picture arrived, before the round picture is made.
    unsigned pictureSettleMs = 1000;
    // Called on the account window's worker before each exchange ("accessToken",
    // "checklogin", "qnttl", "logout"); the program leaves it empty. Tests make it throw,
    // as a failure inside the worker would.
    std::function<void(const char* exchange)> beforeExchange;
};

// The files of one account window, all in "<program>\imgtmp".
struct AccountFiles {
    std::wstring qrImagePath;   // loginqr.png
    std::wstring picturePath;   // face.png: the downloaded picture
    std::wstring avatarPath;    // userface.png: the round picture
    static AccountFiles InFolder(const std::wstring& programFolder);
};

enum class QrStep {
    BadReply,       // no usable reply: error picture, "获取二维码失败" / "请检测网络连接状况"
    Refused,        // status not 1: error picture, "登陆请求失败"
    Incomplete,     // no data, or token or qrurl empty: nothing shown
    DownloadFailed, // no file at qrImagePath: QR hidden, "下载二维码失败..."
    Ready,          // QR file in place (the window still has to load it)
};
struct QrResult {
    QrStep step = QrStep::BadReply;
    std::optional<std::string> token;  // data.token when it was a string
};
// Empties nothing itself: the caller empties its token first. Logs as the window would.
QrResult RequestQr(const AccountServiceTarget& target, const RequestIdentity& id, const AccountFiles& files);

struct PollResult {
    CheckLoginPlan plan;
    bool roundPictureMade = false;  // a round picture is at avatarPath
    bool pictureArrived = false;    // the downloaded picture is at picturePath
};
PollResult PollCheckLogin(const AccountServiceTarget& target, const std::string& token,
                          const std::string& currentOpenid, const AccountFiles& files);

// One qnttl request; nullopt is a bad reply (no effect).
std::optional<QnttlReply> FetchHeartbeat(const AccountServiceTarget& target, const RequestIdentity& id);

// One logout request with openid, gw and mac; nullopt is a bad reply.
std::optional<LogoutReply> FetchLogout(const AccountServiceTarget& target, const std::string& openid,
                                       const RequestIdentity& id);

// Downloads a server-supplied address into `file` within the time limit;
// anything but http/https is refused without a request. Consumes the completion event's
// signal, as the window's downloads always do.
bool DownloadServerFile(const AccountServiceTarget& target, const std::string& url, const std::wstring& file);
