/*
 * Assembles the request URLs. A builder lists its parameters in query order with an empty slot for
 * the sign, has the values checked, computes the sign, fills the slot and lets Compose join and
 * measure the URL. Four requests share these steps in BuildKeySigned; vtype and dock carry them
 * out themselves, because their signs are made from three chosen values instead of the whole
 * parameter list. A refusal at any step is logged and returns an empty string, which callers must
 * test for.
 */
#include "plugin/web/ApiRequests.h"

#include <vector>

#include "common/TextConvert.h"
#include "plugin/web/ApiSign.h"
#include "plugin/log/DebugLog.h"

namespace {

// One parameter of the query. isSign marks the slot that is skipped by the value check and by the
// signed texts, since its value is known only after both.
struct Param {
    const char* name;
    std::string value;
    bool isSign = false;
};

std::string Text(const Param& p) {
    return std::string(p.name) + "=" + p.value;
}

// Every value but the sign must leave the query's split into parameters unchanged.
bool CheckValues(const char* request, const std::vector<Param>& params) {
    for (const Param& p : params) {
        // A value "1&uid=2" would reach the server as two parameters although it was signed as
        // one.
        if (!p.isSign && !IsQuerySafe(p.value)) {
            WriteDebugLog(L"请求 %s 未发送: 参数 %s 含有 & ? # 或空白", AnsiToWide(request).c_str(),
                          AnsiToWide(p.name).c_str());
            return false;
        }
    }
    return true;
}

std::string Compose(const char* request, std::string_view base, const char* script, const std::vector<Param>& params,
                    size_t limit) {
    std::string url(base);
    url += script;
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) url += '&';
        url += Text(params[i]);
    }
    // Measured on the finished URL, so base and script count towards the limit; a URL of exactly
    // limit bytes passes.
    if (url.size() > limit) {
        WriteDebugLog(L"请求 %s 未发送: 地址超过 %d 字节", AnsiToWide(request).c_str(), static_cast<int>(limit));
        return {};
    }
    return url;
}

// Key-signed request: the sign covers every other parameter of the query.
std::string BuildKeySigned(const char* request, std::string_view base, std::vector<Param> params) {
    if (!CheckValues(request, params)) return {};
    // Built with the same Text function that Compose uses, so the signed bytes are the ones that
    // stand in the query.
    std::vector<std::string> texts;
    for (const Param& p : params)
        if (!p.isSign) texts.push_back(Text(p));
    std::string sign = SignByKey(texts);
    if (sign.empty()) {
        WriteDebugLog(L"请求 %s 未发送: 签名文本超过 %d 字节", AnsiToWide(request).c_str(),
                      static_cast<int>(KeySignedTextLimit));
        return {};
    }
    // Filled in place, so the sign keeps its position among the other parameters.
    for (Param& p : params)
        if (p.isSign) p.value = sign;
    return Compose(request, base, "/bjapi.php?", params, AccountUrlLimit);
}

Param Sign() {
    return Param{"sign", {}, true};
}

}  // namespace

bool IsQuerySafe(std::string_view value) {
    // An empty value passes, and so do bytes from 0x80 up.
    for (unsigned char c : value) {
        if (c == '&' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

std::string BuildAccessTokenUrl(const RequestIdentity& id, std::string_view base) {
    // The order here is only that of the query. The signed text is sorted separately: gw, ip, mac,
    // method.
    return BuildKeySigned("accessToken", base,
                          {{"method", "accessToken"}, {"gw", id.gatewayMac}, {"mac", id.mac}, Sign(), {"ip", id.ip}});
}

std::string BuildCheckLoginUrl(std::string_view token, std::string_view base) {
    return BuildKeySigned("checklogin", base, {{"method", "checklogin"}, {"token", std::string(token)}, Sign()});
}

std::string BuildLogoutUrl(std::string_view openid, const RequestIdentity& id, std::string_view base) {
    return BuildKeySigned("logout", base,
                          {{"method", "logout"}, {"openid", std::string(openid)}, Sign(), {"gw", id.gatewayMac},
                           {"mac", id.mac}});
}

std::string BuildQnttlUrl(const RequestIdentity& id, std::string_view base) {
    return BuildKeySigned("qnttl", base,
                          {{"method", "qnttl"}, Sign(), {"gw", id.gatewayMac}, {"mac", id.mac}, {"uid", id.userId},
                           {"ip", id.ip}});
}

std::string BuildVtypeUrl(const RequestIdentity& id, long long t, std::string_view base) {
    std::vector<Param> params{{"sfrom", "5"},       {"method", "vtype"},         {"gw", id.gatewayMac},
                              {"mac", id.mac},      {"sign", {}, true},          {"t", std::to_string(t)},
                              {"ip", id.ip}};
    if (!CheckValues("vtype", params)) return {};
    // This sign is made from gw, mac and ip; t is sent but is not part of it.
    std::string sign = VtypeSign(id.gatewayMac, id.mac, id.ip);
    if (sign.empty()) {
        WriteDebugLog(L"请求 %s 未发送: 签名文本超过 %d 字节", L"vtype", static_cast<int>(AffixSignedTextLimit));
        return {};
    }
    // Index 4 is the sign's slot in the list above; adding or moving a parameter before it means
    // changing this index.
    params[4].value = sign;
    return Compose("vtype", base, "/ssoft.php?", params, SoftUrlLimit);
}

std::string BuildDockUrl(const RequestIdentity& id, long long t, std::string_view base) {
    // Converted once, so the query and the sign use the same text for t.
    const std::string tText = std::to_string(t);
    std::vector<Param> params{{"sfrom", "5"},      {"gw", id.gatewayMac}, {"mac", id.mac}, {"sign", {}, true},
                              {"method", "dock"},  {"type", "11"},        {"t", tText}};
    if (!CheckValues("dock", params)) return {};
    std::string sign = DockSign(id.gatewayMac, id.mac, tText);
    if (sign.empty()) {
        WriteDebugLog(L"请求 %s 未发送: 签名文本超过 %d 字节", L"dock", static_cast<int>(AffixSignedTextLimit));
        return {};
    }
    // Index 3 is the sign's slot in this list, one place earlier than in BuildVtypeUrl.
    params[3].value = sign;
    return Compose("dock", base, "/ssoft.php?", params, SoftUrlLimit);
}
