/*
 * Decides what the account's server replies mean, without performing anything. Each Plan function
 * takes a parsed reply and the current values and returns a plan or step for the caller to carry
 * out; a missing reply gives the default that changes nothing. The remaining functions are helpers
 * for expiry texts, addresses, the count-down and log lines. None of them keeps state between
 * calls.
 */
#include "plugin/web/account/AccountRules.h"

#include <cctype>
#include <climits>

std::wstring SignInExpiryText(const std::wstring& vip) {
    return vip.empty() ? std::wstring(L"已过期") : L"到期:" + vip;
}

std::wstring HeartbeatExpiryText(const std::wstring& vip) {
    return vip.empty() ? std::wstring(L"VIP已过期") : L"VIP到期:" + vip;
}

bool IsFetchableAddress(const std::string& url) {
    auto startsWith = [&](const char* scheme) {
        size_t n = std::char_traits<char>::length(scheme);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

CheckLoginPlan PlanCheckLogin(const std::optional<CheckLoginReply>& reply, const std::string& currentOpenid) {
    CheckLoginPlan plan;
    if (!reply) return plan;  // bad reply: silent, polled again
    const int status = reply->status.value_or(0);
    if (status == 2) {
        plan.step = CheckLoginStep::FinishedWithoutAccount;
        return plan;
    }
    if (status != 1) return plan;
    if (!reply->hasData) {
        plan.step = CheckLoginStep::NoData;
        return plan;
    }
    // Filled in before the openid and picture checks, so the NoOpenid and NoFace plans carry these
    // values too.
    plan.openid = reply->openid;
    plan.nickname = reply->nickname;
    plan.vipText = reply->vip;
    // An openid that arrived empty counts as empty; only a missing one falls back to the current
    // value.
    const std::string openid = reply->openid ? *reply->openid : currentOpenid;
    if (openid.empty()) {
        plan.step = CheckLoginStep::NoOpenid;
        return plan;
    }
    if (!reply->face || reply->face->empty()) {
        plan.step = CheckLoginStep::NoFace;
        return plan;
    }
    plan.step = CheckLoginStep::ShowAccount;
    plan.face = *reply->face;
    return plan;
}

HeartbeatPlan PlanHeartbeat(const std::optional<QnttlReply>& reply, const AccountTimes& current, long long now,
                            int speedState, bool dialerRunning) {
    HeartbeatPlan plan;
    // Starts from the current values, so whatever the reply leaves out keeps its old value when
    // the caller takes over the times.
    plan.times = current;
    if (!reply) return plan;
    const int status = reply->status.value_or(0);
    if (status == 2) {
        plan.rejected = true;
        return plan;
    }
    if (status != 1 || !reply->hasData) return plan;
    plan.applies = true;
    plan.vipText = reply->vip;
    if (!reply->ttl) return plan;  // the expiry line keeps its text
    plan.refreshExpiryLine = true;
    plan.timesChanged = true;
    plan.times.ttl = *reply->ttl;
    const bool idle = speedState == 0 && !dialerRunning;
    // A non-zero ttl takes precedence and hourttl is not looked at. With now 1000 and ttl 3600 the
    // deadline is 4600 and 3600 seconds remain.
    if (plan.times.ttl != 0) {
        plan.showRemainingTime = true;
        plan.times.deadline = now + plan.times.ttl;
        plan.times.remainingSeconds = plan.times.ttl;
        plan.startDialer = idle;
        return plan;
    }
    // The new ttl of 0 is still part of the plan here; the remaining time and the deadline stay as
    // they were.
    if (!reply->hourttl) return plan;  // hourttl keeps its value
    plan.times.hourttl = *reply->hourttl;
    if (plan.times.hourttl != 0) {
        plan.showRemainingTime = true;
        plan.times.deadline = now + plan.times.hourttl;
        plan.times.remainingSeconds = plan.times.hourttl;
        plan.sendSpeedInvalidate = plan.times.hourttl <= 2;
        plan.startDialer = idle;
    } else {
        // The deadline is left alone; only the remaining time drops to 0.
        plan.times.remainingSeconds = 0;
        plan.stopDialer = speedState != 0;
    }
    return plan;
}

LogoutStep PlanLogout(const std::optional<LogoutReply>& reply) {
    if (!reply || !reply->info) return LogoutStep::Nothing;
    // A missing status counts as 0, so a bare "ok" signs out.
    if (*reply->info == "ok") return reply->status.value_or(0) == 0 ? LogoutStep::SignOut : LogoutStep::Nothing;
    if (*reply->info == "check faild") return LogoutStep::Refused;
    return LogoutStep::Nothing;
}

long long CountDownBy(long long remainingSeconds, unsigned long long ticks) {
    if (remainingSeconds == 0 || ticks == 0) return remainingSeconds;
    if (remainingSeconds < 0) {
        // Keeps going down; stops at the smallest value rather than wrapping.
        const unsigned long long room = static_cast<unsigned long long>(remainingSeconds - LLONG_MIN);
        // Comparing with the room first avoids signed overflow: 3 above the minimum, 5 ticks give
        // the minimum.
        return ticks >= room ? LLONG_MIN : remainingSeconds - static_cast<long long>(ticks);
    }
    // Stops at 0 rather than crossing it: 5 seconds less 3 ticks leave 2, less 7 ticks leave 0.
    return ticks >= static_cast<unsigned long long>(remainingSeconds) ? 0 : remainingSeconds - static_cast<long long>(ticks);
}

std::string WithoutParameterValue(const std::string& url, const std::string& name) {
    const std::string key = name + "=";
    size_t query = url.find('?');
    if (query == std::string::npos) return url;
    size_t at = query + 1;
    // Equality is allowed because a URL may end in '?' or '&'; compare accepts a position at the
    // end, and the next step then leaves the loop.
    while (at <= url.size()) {
        size_t end = url.find('&', at);
        if (end == std::string::npos) end = url.size();
        // Matches only where a parameter begins, so for "id" the URL "a?gid=1&id=2&x=3" becomes
        // "a?gid=1&id=&x=3". Only the first match is emptied.
        if (url.compare(at, key.size(), key) == 0) return url.substr(0, at + key.size()) + url.substr(end);
        at = end + 1;
    }
    return url;
}
