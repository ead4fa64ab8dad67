// Reading the web API's JSON replies. A reply is usable only when the whole body is one
// JSON object whose arrays and objects nest at most JsonMaxDepth levels (deeper is a bad
// reply, like any text that is not JSON); a member counts only when present and of the expected type:
//   int    a JSON integer within the signed 32-bit range (1.0, 1e0 and "1" are not)
//   int64  a JSON integer within the signed 64-bit range
//   string a JSON string
// data must be an object; anything else counts as missing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>


// Members of one JSON object.
class JsonObjectView {
public:
    using Value = rapidjson::Value;
    explicit JsonObjectView(const Value* object) : object_(object) {}

    std::optional<int> Int(const char* name) const;
    std::optional<long long> Int64(const char* name) const;
    // The raw bytes received (identifiers and addresses).
    std::optional<std::string> String(const char* name) const;
    // A display text: UTF-8 converted to code page 936.
    std::optional<std::string> DisplayText(const char* name) const;
    // A member that is itself an object.
    std::optional<JsonObjectView> Object(const char* name) const;

private:
    const Value* Find(const char* name) const;
    const Value* object_;
};

class ApiReply {
public:
    explicit ApiReply(std::string_view body);
    ApiReply(const ApiReply&) = delete;
    ApiReply& operator=(const ApiReply&) = delete;

    bool IsUsable() const { return usable_; }
    // The root object; only meaningful when usable.
    JsonObjectView Root() const;
    // The member data when it is an object.
    std::optional<JsonObjectView> Data() const;

private:
    rapidjson::Document document_;
    bool usable_ = false;
};

// The members each caller reads, by request. std::nullopt from a reader means a bad reply.
struct AccessTokenReply {
    std::optional<int> status;
    bool hasData = false;
    std::optional<std::string> token;
    std::optional<std::string> qrurl;
};
struct CheckLoginReply {
    std::optional<int> status;
    bool hasData = false;
    std::optional<std::string> openid;
    std::optional<std::string> nickname;  // display text
    std::optional<std::string> vip;       // display text
    std::optional<std::string> face;
};
struct LogoutReply {
    std::optional<std::string> info;
    std::optional<int> status;
};
struct QnttlReply {
    std::optional<int> status;
    bool hasData = false;
    std::optional<std::string> vip;  // display text
    std::optional<long long> ttl;
    std::optional<long long> hourttl;
};
struct VtypeReply {
    std::optional<std::string> info;
    bool hasData = false;
    std::optional<int> useflag;
    std::optional<std::string> noticeUrl;
};

std::optional<AccessTokenReply> ReadAccessTokenReply(std::string_view body);
std::optional<CheckLoginReply> ReadCheckLoginReply(std::string_view body);
std::optional<LogoutReply> ReadLogoutReply(std::string_view body);
std::optional<QnttlReply> ReadQnttlReply(std::string_view body);
std::optional<VtypeReply> ReadVtypeReply(std::string_view body);
