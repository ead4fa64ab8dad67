// The account's decisions, apart from any window or thread: what a checklogin reply means
// for the polling, what a heartbeat reply changes, what a logout reply means, the expiry
// texts, and which server-supplied addresses may be fetched.
#pragma once

#include <optional>
#include <string>

#include "plugin/web/ApiReply.h"

// ---- expiry texts (display encoding, as vipText) ----------------------------------------
// User-centre page after a sign-in: "到期:%s", or "已过期" when vip is empty.
std::wstring SignInExpiryText(const std::wstring& vip);
// After a heartbeat: "VIP到期:%s", or "VIP已过期" when vip is empty.
std::wstring HeartbeatExpiryText(const std::wstring& vip);

// ---- server-supplied addresses ----------------------------------------------------------
// Only http:// and https:// addresses (scheme in any case, something after it) are fetched.
bool IsFetchableAddress(const std::string& url);
// The total time a download from a server-supplied address may take.
inline constexpr long ServerAddressDownloadLimitSeconds = 60;

// ---- checklogin ------------------------------------------------------------------------
enum class CheckLoginStep {
    KeepPolling,            // bad reply, or not signed in yet: the next tick polls again
    FinishedWithoutAccount, // status 2: heartbeat now, fast heartbeat, hide
    NoData,                 // status 1 without data: nothing happens
    NoOpenid,               // status 1, openid empty: "获取用户信息失败 " and nothing else
    NoFace,                 // status 1 without a picture address: keep the QR and poll again
    ShowAccount,            // status 1 with openid and picture address
};
struct CheckLoginPlan {
    CheckLoginStep step = CheckLoginStep::KeepPolling;
    // The account members the reply replaces (only those that arrived as texts); set for
    // every status-1 step with data.
    std::optional<std::string> openid, nickname, vipText;
    std::string face;  // the picture address for ShowAccount
};
// currentOpenid: the openid held before this reply (kept when the reply has none).
CheckLoginPlan PlanCheckLogin(const std::optional<CheckLoginReply>& reply, const std::string& currentOpenid);

// ---- qnttl heartbeat -------------------------------------------------------------------
// The account values a heartbeat reads and writes. All seconds; deadline since 1970.
struct AccountTimes {
    long long ttl = 0;
    long long hourttl = 0;
    long long remainingSeconds = 0;
    long long deadline = 0;
};
struct HeartbeatPlan {
    bool rejected = false;            // status 2: send the rejection, then log out
    bool applies = false;             // status 1 with data: the fields below mean something
    std::optional<std::string> vipText;  // replaces vipText when set
    bool timesChanged = false;        // `times` replaces the account's values
    AccountTimes times;
    bool showRemainingTime = false;   // wnd_time_shengyu visible "1"
    bool sendSpeedInvalidate = false; // hourly time at most 2 s (or below 0)
    bool startDialer = false;         // time left, not accelerating, no dialer running
    bool stopDialer = false;          // hourly time used up while accelerating
    bool refreshExpiryLine = false;   // text_userduetime gets HeartbeatExpiryText(vipText)
};
// `now`: seconds since 1970. speedState and dialerRunning as read when the reply arrived.
HeartbeatPlan PlanHeartbeat(const std::optional<QnttlReply>& reply, const AccountTimes& current, long long now,
                            int speedState, bool dialerRunning);

// ---- logout ----------------------------------------------------------------------------
enum class LogoutStep {
    Nothing,   // bad reply, info missing, other info, or "ok" with a non-zero int status
    SignOut,   // "ok" with status missing, not an int, or 0
    Refused,   // "check faild": "注销失败"
};
LogoutStep PlanLogout(const std::optional<LogoutReply>& reply);

// ---- the count-down --------------------------------------------------------------------
// `ticks` ticks of the count-down at once. One tick: down by one unless 0 (negative values
// keep going down, stopping at the smallest value rather than wrapping).
long long CountDownBy(long long remainingSeconds, unsigned long long ticks);

// ---- log texts -------------------------------------------------------------------------
// The URL with the value of `name` left out ("name=" kept), for log lines.
std::string WithoutParameterValue(const std::string& url, const std::string& name);
