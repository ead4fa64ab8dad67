/*
 * Checks how reply bodies from the web API are parsed and turned into typed results. ApiReply
 * decides whether a body is usable at all, its root view gives typed access to members, and the
 * Read functions build on these rules to fill one result per API method. A bad body yields no
 * result, while a missing or mistyped member only leaves its own field empty. The last tests cover
 * the nesting limit, first through the readers and then on ParseJsonWithinDepth directly.
 */
#include "plugin/web/ApiReply.h"
#include "plugin/web/JsonWithinDepth.h"

#include <gtest/gtest.h>

// Whitespace round the object is allowed, but any other text after it is not. The last check
// passes the length 14 (12 bytes of object, the zero byte and one brace), since a view made from
// the bare literal would end at the zero byte.
TEST(ApiReply, OnlyAWholeObjectIsUsable) {
    struct Case {
        const char* body;
        bool usable;
    } cases[] = {
        {"{}", true},
        {" {\"status\":1} \r\n", true},
        {"", false},
        {"   ", false},
        {"[{\"status\":1}]", false},
        {"{\"status\":1} trailing", false},
        {"{\"status\":1}{}", false},
        {"{\"status\":1,", false},
        {"<html>404 Not Found</html>", false},
        {"1", false},
        {"\"text\"", false},
        {"null", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ApiReply(c.body).IsUsable(), c.usable) << "[" << c.body << "]";
    // Text after a zero byte is still trailing text.
    EXPECT_FALSE(ApiReply(std::string_view("{\"status\":1}\0{", 14)).IsUsable());
}

TEST(ApiReply, MembersCountOnlyWithTheirType) {
    ApiReply reply(R"({"i":1,"neg":-2147483648,"big":2147483648,"huge":9223372036854775807,
        "over":9223372036854775808,"frac":1.0,"exp":1e0,"str":"1","t":true,"n":null,"o":{"k":"v"},"a":[1]})");
    ASSERT_TRUE(reply.IsUsable());
    const JsonObjectView root = reply.Root();
    EXPECT_EQ(root.Int("i"), 1);
    // Written as a difference because 2147483648 does not fit an int, so the negated literal would
    // have a wider type.
    EXPECT_EQ(root.Int("neg"), -2147483647 - 1);
    // One past the largest int gives no value instead of wrapping round; Int64 still reads it.
    // "over" does the same to Int64, being one past its largest value.
    EXPECT_EQ(root.Int("big"), std::nullopt);
    EXPECT_EQ(root.Int64("big"), 2147483648LL);
    EXPECT_EQ(root.Int64("huge"), 9223372036854775807LL);
    EXPECT_EQ(root.Int64("over"), std::nullopt);
    // 1.0 and 1e0 equal 1 but are written as floating-point numbers, so they do not count as
    // integers. Neither does the string "1" or the value true.
    for (const char* name : {"frac", "exp", "str", "t", "n", "o", "a", "missing"}) {
        EXPECT_EQ(root.Int(name), std::nullopt) << name;
        EXPECT_EQ(root.Int64(name), std::nullopt) << name;
    }
    EXPECT_EQ(root.String("str"), "1");
    for (const char* name : {"i", "t", "n", "o", "a", "missing"}) EXPECT_EQ(root.String(name), std::nullopt) << name;
    EXPECT_TRUE(root.Object("o").has_value());
    EXPECT_FALSE(root.Object("a").has_value());
}

TEST(ApiReply, DataThatIsNotAnObjectCountsAsMissing) {
    for (const char* body : {R"({"status":1})", R"({"status":1,"data":"x"})", R"({"status":1,"data":[{"token":"t"}]})",
                             R"({"status":1,"data":null})"}) {
        // The wrong shape of data does not spoil the reply: status is still read, and hasData
        // tells the caller that there was no object.
        auto reply = ReadAccessTokenReply(body);
        ASSERT_TRUE(reply.has_value()) << body;
        EXPECT_EQ(reply->status, 1);
        EXPECT_FALSE(reply->hasData) << body;
        EXPECT_FALSE(reply->token.has_value());
    }
}

TEST(ApiReply, DisplayTextsAreConvertedAndIdentifiersKeptRaw) {
    // "测试" in UTF-8; the display text is code page 936.
    auto reply = ReadCheckLoginReply(
        "{\"status\":1,\"data\":{\"openid\":\"o\xE6\xB5\x8B\",\"nickname\":\"\xE6\xB5\x8B\xE8\xAF\x95\","
        "\"vip\":\"2030\xE5\xB9\xB4\",\"face\":\"http://h/\xE6\xB5\x8B.png\"}}");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 1);
    EXPECT_EQ(reply->nickname, "\xB2\xE2\xCA\xD4");
    EXPECT_EQ(reply->vip, "2030\xC4\xEA");
    EXPECT_EQ(reply->openid, "o\xE6\xB5\x8B");
    EXPECT_EQ(reply->face, "http://h/\xE6\xB5\x8B.png");
    auto escaped = ReadQnttlReply(R"({"status":1,"data":{"vip":"\u6d4b"}})");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped->vip, "\xB2\xE2");
}

TEST(ApiReply, ReadersTakeTheirMembers) {
    auto token = ReadAccessTokenReply(R"({"status":1,"info":"x","data":{"token":"t1","qrurl":"http://q/1.png"}})");
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->token, "t1");
    EXPECT_EQ(token->qrurl, "http://q/1.png");

    auto status1 = ReadCheckLoginReply(R"({"status":"1","data":{"openid":"o"}})");
    ASSERT_TRUE(status1.has_value());
    EXPECT_EQ(status1->status, std::nullopt);  // the string "1" is no status
    EXPECT_EQ(status1->openid, "o");
    EXPECT_EQ(ReadCheckLoginReply(R"({"status":1.0})")->status, std::nullopt);
    EXPECT_EQ(ReadCheckLoginReply(R"({"status":2})")->status, 2);

    auto logout = ReadLogoutReply(R"({"info":"check faild","status":0})");
    ASSERT_TRUE(logout.has_value());
    EXPECT_EQ(logout->info, "check faild");
    EXPECT_EQ(logout->status, 0);
    EXPECT_EQ(ReadLogoutReply(R"({"info":1})")->info, std::nullopt);

    // 5000000000 does not fit 32 bits, so ttl has to be read as a 64-bit value. The negative
    // hourttl is passed on as it is.
    auto ttl = ReadQnttlReply(R"({"status":1,"data":{"vip":"","ttl":5000000000,"hourttl":-3}})");
    ASSERT_TRUE(ttl.has_value());
    EXPECT_EQ(ttl->ttl, 5000000000LL);
    EXPECT_EQ(ttl->hourttl, -3);
    // An empty string is a present value, distinct from a missing member.
    EXPECT_EQ(ttl->vip, "");
    // The reply itself is usable here, so the result exists and only the mistyped field is empty.
    EXPECT_EQ(ReadQnttlReply(R"({"status":1,"data":{"ttl":3600.0,"hourttl":"5"}})")->ttl, std::nullopt);
    EXPECT_EQ(ReadQnttlReply(R"({"status":1,"data":{"ttl":3600.0,"hourttl":"5"}})")->hourttl, std::nullopt);

    auto vtype = ReadVtypeReply(R"({"info":"success","data":{"useflag":1,"notice_url":"http://n/"}})");
    ASSERT_TRUE(vtype.has_value());
    EXPECT_EQ(vtype->info, "success");
    EXPECT_EQ(vtype->useflag, 1);
    EXPECT_EQ(vtype->noticeUrl, "http://n/");

    for (const char* bad : {"", "[]", "{} x", "{\"status\":1"}) {
        EXPECT_FALSE(ReadAccessTokenReply(bad).has_value()) << bad;
        EXPECT_FALSE(ReadCheckLoginReply(bad).has_value()) << bad;
        EXPECT_FALSE(ReadLogoutReply(bad).has_value()) << bad;
        EXPECT_FALSE(ReadQnttlReply(bad).has_value()) << bad;
        EXPECT_FALSE(ReadVtypeReply(bad).has_value()) << bad;
    }
}

namespace {

std::string Repeated(std::string_view piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// {"status":1,"data":<value>} with `levels` levels in all, innermost an empty array.
std::string ReplyNested(size_t levels) {
    // The outer object is one level, hence levels - 1 brackets: ReplyNested(3) gives
    // {"status":1,"data":[[]]}. Pass at least 2, as 1 leaves data without a value and 0 wraps the
    // unsigned subtraction.
    return "{\"status\":1,\"data\":" + Repeated("[", levels - 1) + Repeated("]", levels - 1) + "}";
}

}  // namespace

// The bodies are thousands of levels deep, closed and unclosed, in arrays and in objects. The last
// one is well formed and only one level past the limit, which pins the limit exactly together with
// the next test.
TEST(ApiReply, TooDeepANestingIsABadReplyForEveryReader) {
    const std::string cases[] = {
        Repeated("[", 30000),
        Repeated("[", 30000) + Repeated("]", 30000),
        Repeated("{\"a\":", 30000),
        Repeated("{\"a\":", 30000) + "1" + Repeated("}", 30000),
        "{\"status\":1,\"data\":" + Repeated("{\"a\":", 30000) + "1" + Repeated("}", 30000) + "}",
        ReplyNested(JsonMaxDepth + 1),
    };
    for (const std::string& body : cases) {
        // Bodies run to about 180000 characters, so a failure message shows only the start.
        const std::string head = body.substr(0, 24);
        EXPECT_FALSE(ApiReply(body).IsUsable()) << head;
        EXPECT_FALSE(ReadAccessTokenReply(body).has_value()) << head;
        EXPECT_FALSE(ReadCheckLoginReply(body).has_value()) << head;
        EXPECT_FALSE(ReadLogoutReply(body).has_value()) << head;
        EXPECT_FALSE(ReadQnttlReply(body).has_value()) << head;
        EXPECT_FALSE(ReadVtypeReply(body).has_value()) << head;
    }
}

TEST(ApiReply, NestingUpToTheLimitIsRead) {
    auto reply = ReadQnttlReply(ReplyNested(JsonMaxDepth));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 1);
    EXPECT_FALSE(reply->hasData);  // data is an array
    // The limit counts levels, not members: many siblings are fine.
    std::string wide = "{\"status\":1,\"data\":{\"ttl\":5," + Repeated("\"x\":[[1]],", 20000) + "\"y\":0}}";
    // Each "x" reaches only level 4: root, data and two arrays. A counter that did not go down
    // again at a closing bracket would refuse this body.
    auto many = ReadQnttlReply(wide);
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->ttl, 5);
}

TEST(JsonWithinDepth, CountsArraysAndObjectsAlike) {
    struct Case {
        std::string text;
        unsigned maxDepth;
        bool whole;
    } cases[] = {
        {"1", 0, true},
        {"[]", 0, false},
        {"[]", 1, true},
        {"[[]]", 1, false},
        {"{\"a\":[{}]}", 3, true},
        {"{\"a\":[{}]}", 2, false},
        {"[1,[2],[3],{\"b\":4}]", 2, true},
        {"[1,[2],[3],{\"b\":[4]}]", 2, false},
        {"[1,", 8, false},
    };
    // A bare value has depth 0 and each open array or object adds one, so {"a":[{}]} needs 3. The
    // unfinished "[1," fails although 8 levels are allowed.
    for (const Case& c : cases) {
        rapidjson::Document document;
        EXPECT_EQ(ParseJsonWithinDepth(c.text, document, c.maxDepth), c.whole) << c.text << " " << c.maxDepth;
        if (!c.whole) {
            // After a failure the document must be null, so that a caller cannot read a partly
            // built tree.
            EXPECT_TRUE(document.IsNull()) << c.text;
        }
    }
}
