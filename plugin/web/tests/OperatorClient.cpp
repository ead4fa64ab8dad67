#include "plugin/web/tests/OperatorClient.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "plugin/web/HttpTransfer.h"

std::string HttpBase() { return "http://localhost:" + std::to_string(WEB_TEST_HTTP_PORT); }
std::string ApiBase() { return "https://localhost:" + std::to_string(WEB_TEST_API_PORT); }
std::string Api2Base() { return "https://localhost:" + std::to_string(WEB_TEST_API2_PORT); }
std::string ExpiredBase() { return "https://localhost:" + std::to_string(WEB_TEST_EXPIRED_PORT); }
std::string WrongHostBase() { return "https://localhost:" + std::to_string(WEB_TEST_WRONGHOST_PORT); }
std::string UntrustedBase() { return "https://localhost:" + std::to_string(WEB_TEST_UNTRUSTED_PORT); }
std::string TestCa() { return WEB_TEST_CA; }

std::string UniqueTag() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = info ? std::string(info->test_suite_name()) + "-" + info->name() : "none";
    // Wine hands out process ids again soon, and the test programs' logs outlive a run: the
    // moment this process first asked tells two processes with one id apart.
    static const ULONGLONG firstAsked = [] {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<ULONGLONG>(now.QuadPart);
    }();
    char stamp[24];
    wsprintfA(stamp, "%X%08X", static_cast<unsigned>(firstAsked >> 32), static_cast<unsigned>(firstAsked));
    return tag + "-" + std::to_string(GetCurrentProcessId()) + "-" + stamp;
}

std::string UrlEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char is invalid for isalnum and would index before
    // the digits. Byte 0xE5 becomes "%E5" from digits[14] and digits[5].
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string Control(const std::string& commandAndQuery) {
    std::string body;
    HttpTransfer("").Get(HttpBase() + "/control/" + commandAndQuery, body);
    return body;
}

std::vector<LoggedRequest> RequestLog(const std::string& match) {
    std::vector<LoggedRequest> entries;
    rapidjson::Document doc;
    const std::string body = Control("log?match=" + UrlEncode(match));
    doc.Parse(body.c_str());
    // An empty reply is a parse error and ends here as a test failure. IsObject has to come before
    // HasMember, which needs an object.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("entries") || !doc["entries"].IsArray()) {
        ADD_FAILURE() << "no request log from the substitute: " << body;
        return entries;
    }
    auto text = [](const rapidjson::Value& v, const char* name) {
        auto it = v.FindMember(name);
        return it != v.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : std::string();
    };
    for (const auto& e : doc["entries"].GetArray()) {
        LoggedRequest r;
        r.verb = text(e, "verb");
        r.target = text(e, "target");
        r.path = text(e, "path");
        r.query = text(e, "query");
        r.range = text(e, "range");
        r.api = text(e, "api");
        r.fault = text(e, "fault");
        r.refused = text(e, "refused");
        // A number that is absent or of another type leaves the default from LoggedRequest, so
        // signOk stays -1.
        if (e.HasMember("port") && e["port"].IsInt()) r.port = e["port"].GetInt();
        if (e.HasMember("status") && e["status"].IsInt()) r.status = e["status"].GetInt();
        if (e.HasMember("sign_ok") && e["sign_ok"].IsBool()) r.signOk = e["sign_ok"].GetBool() ? 1 : 0;
        entries.push_back(r);
    }
    return entries;
}

std::string GeneratedBytes(const std::string& name, size_t size) {
    unsigned seed = 0;
    for (unsigned char c : name) seed += c;
    std::string bytes(size, '\0');
    // For the name "a" the seed is 97, giving 97, 104, 111 and so on; at i = 23 the sum 258 wraps
    // to 2. The pattern repeats after 256 bytes, and names with the same letters in another order
    // share it.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + (seed & 0xFF)) & 0xFF);
    return bytes;
}
