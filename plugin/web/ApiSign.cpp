/*
 * Computes request signs as the MD5 of a text that includes build settings. The key form wraps the
 * sorted parameters between dashes, while the affix form puts three bare values between a prefix
 * and a suffix. Both measure the text before hashing and return an empty string when it is too
 * long.
 */
#include "plugin/web/ApiSign.h"

#include <algorithm>

#include "BuildSettings.h"
#include "plugin/web/Md5.h"

std::string KeySignedText(std::vector<std::string> params, std::string_view key) {
    // std::string compares as unsigned bytes, a prefix first.
    std::sort(params.begin(), params.end());
    // With key "k", the parameters "b=2" and "a=1" give "k-a=1&b=2-". Sorting works on a copy, so
    // the caller's order stays.
    std::string text(key);
    text += '-';
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) text += '&';
        text += params[i];
    }
    text += '-';
    return text;
}

std::string SignByKeyWith(const std::vector<std::string>& params, std::string_view key) {
    std::string text = KeySignedText(params, key);
    if (text.size() > KeySignedTextLimit) return {};
    return Md5Hex(text);
}

std::string SignByKey(const std::vector<std::string>& params) {
    return SignByKeyWith(params, BuildSettings::SignKey);
}

namespace {

std::string AffixSign(std::string_view prefix, std::string_view a, std::string_view b, std::string_view c,
                      std::string_view suffix) {
    std::string text;
    // No separators are added, so the order of the arguments alone fixes the text.
    text.append(prefix).append(a).append(b).append(c).append(suffix);
    if (text.size() > AffixSignedTextLimit) return {};
    return Md5Hex(text);
}

}  // namespace

std::string VtypeSign(std::string_view gw, std::string_view mac, std::string_view ip) {
    return AffixSign(BuildSettings::VtypeSignPrefix, gw, mac, ip, BuildSettings::VtypeSignSuffix);
}

std::string DockSign(std::string_view gw, std::string_view mac, std::string_view t) {
    return AffixSign(BuildSettings::DockSignPrefix, gw, mac, t, BuildSettings::DockSignSuffix);
}
