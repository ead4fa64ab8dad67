/*
 * Checks the request URLs and their signs without sending anything. Parameters are sorted and
 * joined into a signed text, its MD5 digest becomes the sign, and the builders place that sign in
 * a query whose order differs from the signed order. The vtype and dock requests use a digest over
 * fixed affixes instead. Expected signs are computed here from hand-ordered texts, so a mistake in
 * sorting or joining shows up. A request that cannot be built comes back as an empty string, with
 * the reason in the log.
 */
#include "plugin/web/ApiRequests.h"

#include <gtest/gtest.h>

#include <regex>

#include "BuildSettings.h"
#include "plugin/web/ApiSign.h"
#include "plugin/web/Md5.h"
#include "plugin/web/tests/JslogReader.h"

namespace {

const char kBase[] = "https://api.example.test";
const RequestIdentity kId{"00:11:22:33:44:55", "00:1A:2B:3C:4D:5E", "192.168.1.20", "u12345"};

// Does not sort: the caller must pass the parameters already in byte order, which keeps this
// independent of the code under test.
std::string KeySign(const std::string& sortedParams) {
    return Md5Hex(std::string(BuildSettings::SignKey) + "-" + sortedParams + "-");
}

bool IsLowerHexSign(const std::string& sign) {
    return std::regex_match(sign, std::regex("[0-9a-f]{32}"));
}

// Returns the raw value of a query parameter, or "<missing>" so that an absent one differs from an
// empty one.
std::string QueryValue(const std::string& url, const std::string& name) {
    // The leading "&" makes the match start at a whole name, so asking for "t" cannot hit the end
    // of a longer name. The query gets one too, so that its first parameter is found the same way.
    const std::string key = std::string("&").append(name).append("=");
    const std::string query = std::string("&").append(url.substr(url.find('?') + 1));
    const size_t at = query.find(key);
    if (at == std::string::npos) return "<missing>";
    const size_t start = at + key.size();
    // For the last parameter find returns npos; the count is then huge and substr stops at the end
    // of the text.
    return query.substr(start, query.find('&', start) - start);
}

}  // namespace

TEST(KeySignedText, SortsByBytesBetweenKeyAndClosingDash) {
    // The accessToken example: "mac=" before "method=", query order differs from signed order.
    EXPECT_EQ(KeySignedText({"method=accessToken", "gw=00:11:22:33:44:55", "mac=00:1A:2B:3C:4D:5E", "ip=192.168.1.20"},
                            "KEY"),
              "KEY-gw=00:11:22:33:44:55&ip=192.168.1.20&mac=00:1A:2B:3C:4D:5E&method=accessToken-");
    // A prefix sorts first; bytes compare unsigned (0xB0 after 'z'); empty values stay.
    EXPECT_EQ(KeySignedText({"uid=", "a=\xB0", "a=z", "a=", "Z=1"}, "k"), "k-Z=1&a=&a=z&a=\xB0&uid=-");
    // With no parameters the opening and closing dashes meet.
    EXPECT_EQ(KeySignedText({}, "k"), "k--");
}

TEST(SignByKey, IsTheDigestOfTheSignedText) {
    const std::vector<std::string> params{"method=checklogin", "token=abc"};
    EXPECT_EQ(SignByKey(params), Md5Hex(std::string(BuildSettings::SignKey) + "-method=checklogin&token=abc-"));
    EXPECT_EQ(SignByKeyWith(params, "k"), Md5Hex("k-method=checklogin&token=abc-"));
}

TEST(SignByKey, RefusesASignedTextPast999Bytes) {
    // The bytes of the signed text besides the x's. With a 10-byte key this would be 14, leaving
    // 985 x's for a text of exactly 999 bytes; the second check adds one more.
    const size_t fixed = std::string(BuildSettings::SignKey).size() + 2 + 2;  // "-", "-", "t="
    EXPECT_FALSE(SignByKey({"t=" + std::string(KeySignedTextLimit - fixed, 'x')}).empty());
    // Too long a text gives an empty sign, not the digest of a shortened text.
    EXPECT_TRUE(SignByKey({"t=" + std::string(KeySignedTextLimit - fixed + 1, 'x')}).empty());
}

// The values are joined without separators, so their order alone defines the text: gw, mac, then
// ip for vtype or the time for dock.
TEST(AffixSigns, ConcatenateAffixesAndValues) {
    EXPECT_EQ(VtypeSign("g", "m", "i"), Md5Hex(std::string(BuildSettings::VtypeSignPrefix) + "gmi" +
                                               BuildSettings::VtypeSignSuffix));
    EXPECT_EQ(DockSign("g", "m", "-12"),
              Md5Hex(std::string(BuildSettings::DockSignPrefix) + "gm-12" + BuildSettings::DockSignSuffix));
}

TEST(RequestUrls, AreExactForFixedInputs) {
    const std::string gw = kId.gatewayMac, mac = kId.mac, ip = kId.ip;
    // The ApiTime value of 2024-03-01 12:30:15.250.
    const long long t = 63844893015250LL;
    struct Case {
        const char* name;
        std::string url;
        std::string expected;
    };
    // The vtype sign covers ip but not t, although t is in the URL. The dock sign covers t, and
    // its URL has no ip.
    const std::string vtypeSign = Md5Hex(std::string(BuildSettings::VtypeSignPrefix) + gw + mac + ip +
                                         BuildSettings::VtypeSignSuffix);
    const std::string dockSign = Md5Hex(std::string(BuildSettings::DockSignPrefix) + gw + mac + "63844893015250" +
                                        BuildSettings::DockSignSuffix);
    const Case cases[] = {
        {"accessToken", BuildAccessTokenUrl(kId, kBase),
         std::string(kBase) + "/bjapi.php?method=accessToken&gw=" + gw + "&mac=" + mac + "&sign=" +
             KeySign("gw=00:11:22:33:44:55&ip=192.168.1.20&mac=00:1A:2B:3C:4D:5E&method=accessToken") + "&ip=" + ip},
        {"checklogin", BuildCheckLoginUrl("tok9", kBase),
         std::string(kBase) + "/bjapi.php?method=checklogin&token=tok9&sign=" + KeySign("method=checklogin&token=tok9")},
        {"logout", BuildLogoutUrl("oid7", kId, kBase),
         std::string(kBase) + "/bjapi.php?method=logout&openid=oid7&sign=" +
             KeySign("gw=" + gw + "&mac=" + mac + "&method=logout&openid=oid7") + "&gw=" + gw + "&mac=" + mac},
        {"qnttl", BuildQnttlUrl(kId, kBase),
         std::string(kBase) + "/bjapi.php?method=qnttl&sign=" +
             KeySign("gw=" + gw + "&ip=" + ip + "&mac=" + mac + "&method=qnttl&uid=u12345") + "&gw=" + gw + "&mac=" +
             mac + "&uid=u12345&ip=" + ip},
        {"vtype", BuildVtypeUrl(kId, t, kBase),
         std::string(kBase) + "/ssoft.php?sfrom=5&method=vtype&gw=" + gw + "&mac=" + mac + "&sign=" + vtypeSign +
             "&t=63844893015250&ip=" + ip},
        {"dock", BuildDockUrl(kId, t, kBase),
         std::string(kBase) + "/ssoft.php?sfrom=5&gw=" + gw + "&mac=" + mac + "&sign=" + dockSign +
             "&method=dock&type=11&t=63844893015250"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.url, c.expected) << c.name;
}

TEST(RequestUrls, DefaultToTheBuildsBases) {
    // rfind with position 0 can match only at the start, so a result of 0 means the URL begins
    // with this base and path.
    EXPECT_EQ(BuildAccessTokenUrl(kId).rfind(std::string(BuildSettings::PrimaryApiBase) + "/bjapi.php?", 0), 0u);
    EXPECT_EQ(BuildCheckLoginUrl("x").rfind(std::string(BuildSettings::PrimaryApiBase) + "/bjapi.php?", 0), 0u);
    EXPECT_EQ(BuildLogoutUrl("x", kId).rfind(std::string(BuildSettings::PrimaryApiBase) + "/bjapi.php?", 0), 0u);
    // qnttl is the one request here that goes to the secondary base.
    EXPECT_EQ(BuildQnttlUrl(kId).rfind(std::string(BuildSettings::SecondaryApiBase) + "/bjapi.php?", 0), 0u);
    EXPECT_EQ(BuildVtypeUrl(kId, 1).rfind(std::string(BuildSettings::PrimaryApiBase) + "/ssoft.php?", 0), 0u);
    EXPECT_EQ(BuildDockUrl(kId, 1).rfind(std::string(BuildSettings::PrimaryApiBase) + "/ssoft.php?", 0), 0u);
}

TEST(RequestUrls, EmptyValuesStayInQueryAndSign) {
    const RequestIdentity noUid{"", "00:1A:2B:3C:4D:5E", "10.0.0.2", ""};
    const std::string url = BuildQnttlUrl(noUid, kBase);
    EXPECT_NE(url.find("&gw=&"), std::string::npos) << url;
    EXPECT_NE(url.find("&uid=&ip=10.0.0.2"), std::string::npos) << url;
    // Empty parameters stay in the signed text as well; leaving them out on one side only would
    // make sign and query disagree.
    EXPECT_EQ(QueryValue(url, "sign"), KeySign("gw=&ip=10.0.0.2&mac=00:1A:2B:3C:4D:5E&method=qnttl&uid="));
}

TEST(RequestUrls, NegativeTimeIsSignedDecimalInQueryAndDockSign) {
    const std::string url = BuildDockUrl(kId, -5, kBase);
    EXPECT_EQ(QueryValue(url, "t"), "-5");
    EXPECT_EQ(QueryValue(url, "sign"), DockSign(kId.gatewayMac, kId.mac, "-5"));
}

TEST(RequestUrls, SignsAreAlways32LowerCaseHexDigits) {
    // Many different inputs are needed because a digest byte below 0x10 must keep its leading
    // zero; without it the sign would be shorter than 32 digits.
    for (int i = 0; i < 200; ++i) {
        const std::string v = std::to_string(i * 7919) + "ABCDEF";
        const RequestIdentity id{v, "AA:" + v, "10.0.0." + std::to_string(i), "U" + v};
        for (const std::string& url :
             {BuildAccessTokenUrl(id, kBase), BuildCheckLoginUrl(v, kBase), BuildLogoutUrl(v, id, kBase),
              BuildQnttlUrl(id, kBase), BuildVtypeUrl(id, i * 1000003LL, kBase), BuildDockUrl(id, -i, kBase)}) {
            ASSERT_TRUE(IsLowerHexSign(QueryValue(url, "sign"))) << url;
        }
    }
}

// A value with a separator, "#" or whitespace would be split or cut in the query, which would then
// no longer say what was signed. The builders return an empty URL for it.
TEST(RequestUrls, RefuseValuesThatWouldChangeTheSignedQuery) {
    for (const char* bad : {"a&b", "a?b", "a#b", "a b", "a\tb", "a\nb", "a\rb", " "}) {
        const std::string value(bad);
        EXPECT_EQ(BuildCheckLoginUrl(value, kBase), "") << bad;
        EXPECT_EQ(BuildLogoutUrl(value, kId, kBase), "") << bad;
        RequestIdentity id = kId;
        // Only the user id is changed, so the refusal must come from uid.
        id.userId = value;
        EXPECT_EQ(BuildQnttlUrl(id, kBase), "") << bad;
    }
    EXPECT_TRUE(JslogContains(L"请求 checklogin 未发送: 参数 token 含有 & ? # 或空白"));
    EXPECT_TRUE(JslogContains(L"请求 logout 未发送: 参数 openid 含有 & ? # 或空白"));
    EXPECT_TRUE(JslogContains(L"请求 qnttl 未发送: 参数 uid 含有 & ? # 或空白"));
    // Everything else passes verbatim, unescaped; the server splits each parameter at its
    // first "=", so one inside a value (base64 padding) is part of the value.
    struct Passing {
        const char* value;
    } passing[] = {{"a%20b+c/d:\xB0"}, {"dG9rZW4="}, {"a=b=="}, {"="}};
    // For "a=b==" the query holds token=a=b==, and QueryValue takes everything after the first "="
    // up to the next "&".
    for (const Passing& p : passing) {
        EXPECT_EQ(QueryValue(BuildCheckLoginUrl(p.value, kBase), "token"), p.value);
        const std::string logout = BuildLogoutUrl(p.value, kId, kBase);
        EXPECT_EQ(QueryValue(logout, "openid"), p.value);
        EXPECT_EQ(QueryValue(logout, "sign"),
                  KeySign("gw=" + kId.gatewayMac + "&mac=" + kId.mac + "&method=logout&openid=" + p.value));
    }
}

TEST(RequestUrls, RefuseUrlsLongerThanTheirBuffers) {
    // A token that keeps the signed text within 999 bytes but the URL beyond 2047 cannot
    // exist (the URL only adds the base and the sign), so the signed text is the limit here.
    EXPECT_FALSE(BuildCheckLoginUrl(std::string(900, 't'), kBase).empty());
    EXPECT_TRUE(BuildCheckLoginUrl(std::string(1000, 't'), kBase).empty());
    EXPECT_TRUE(JslogContains(L"请求 checklogin 未发送: 签名文本超过 999 字节"));
    // "/ssoft.php?" URLs: 1023 bytes at most, whatever the base.
    const std::string longBase = std::string("https://").append(800, 'h');
    // The base has 808 bytes and the rest of this vtype URL 132, so 940 fit into 1023. The 100
    // bytes added below make 1040.
    EXPECT_FALSE(BuildVtypeUrl(kId, 1, longBase).empty());
    EXPECT_TRUE(BuildVtypeUrl(kId, 1, longBase + std::string(100, 'h')).empty());
    EXPECT_TRUE(JslogContains(L"请求 vtype 未发送: 地址超过 1023 字节"));
}
