/*
 * Turns reply bodies into structs of optional fields. Each reader parses the body into an
 * ApiReply, gives up with std::nullopt when that is not usable, and then copies members out
 * through JsonObjectView. A missing or wrongly typed member empties only its own field, so callers
 * must test each field even after a successful read. Views point into the reply's document and
 * must not outlive it; the structs hold copies and may.
 */
#include "plugin/web/ApiReply.h"

#include "common/TextConvert.h"
#include "plugin/web/JsonWithinDepth.h"

const JsonObjectView::Value* JsonObjectView::Find(const char* name) const {
    // A view over null finds nothing, which is what lets Root() and Data() be called on an
    // unusable reply. FindMember may only be used on an object, so the type is tested first.
    if (!object_ || !object_->IsObject()) return nullptr;
    auto it = object_->FindMember(name);
    return it == object_->MemberEnd() ? nullptr : &it->value;
}

std::optional<int> JsonObjectView::Int(const char* name) const {
    const Value* v = Find(name);
    // IsInt is false for numbers written with a fraction or an exponent.
    if (!v || !v->IsInt()) return std::nullopt;
    return v->GetInt();
}

// Small integers pass here too; 3000000000 is empty from Int but is read by Int64.
std::optional<long long> JsonObjectView::Int64(const char* name) const {
    const Value* v = Find(name);
    if (!v || !v->IsInt64()) return std::nullopt;
    return v->GetInt64();
}

std::optional<std::string> JsonObjectView::String(const char* name) const {
    const Value* v = Find(name);
    if (!v || !v->IsString()) return std::nullopt;
    return std::string(v->GetString(), v->GetStringLength());
}

std::optional<std::string> JsonObjectView::DisplayText(const char* name) const {
    auto raw = String(name);
    if (!raw) return std::nullopt;
    return Utf8ToAnsi(*raw);
}

std::optional<JsonObjectView> JsonObjectView::Object(const char* name) const {
    const Value* v = Find(name);
    if (!v || !v->IsObject()) return std::nullopt;
    // The new view refers to the same document, so nothing is copied.
    return JsonObjectView(v);
}

ApiReply::ApiReply(std::string_view body) {
    // A raw zero byte can stand nowhere in a JSON text, and the parser would take it for the
    // end of the body, hiding whatever follows it.
    if (body.find('\0') != std::string_view::npos) return;
    // The root's type is looked at only after a successful parse. Valid JSON such as [1] or 42
    // still leaves the reply unusable.
    usable_ = ParseJsonWithinDepth(body, document_) && document_.IsObject();
}

JsonObjectView ApiReply::Root() const {
    return JsonObjectView(usable_ ? &document_ : nullptr);
}

std::optional<JsonObjectView> ApiReply::Data() const {
    return Root().Object("data");
}

std::optional<AccessTokenReply> ReadAccessTokenReply(std::string_view body) {
    ApiReply reply(body);
    if (!reply.IsUsable()) return std::nullopt;
    AccessTokenReply r;
    r.status = reply.Root().Int("status");
    if (auto data = reply.Data()) {
        // Tells a data object without the expected members from no data object at all: "data":{}
        // sets it, "data":[] does not.
        r.hasData = true;
        r.token = data->String("token");
        r.qrurl = data->String("qrurl");
    }
    return r;
}

std::optional<CheckLoginReply> ReadCheckLoginReply(std::string_view body) {
    ApiReply reply(body);
    if (!reply.IsUsable()) return std::nullopt;
    CheckLoginReply r;
    r.status = reply.Root().Int("status");
    if (auto data = reply.Data()) {
        r.hasData = true;
        r.openid = data->String("openid");
        r.nickname = data->DisplayText("nickname");
        r.vip = data->DisplayText("vip");
        r.face = data->String("face");
    }
    return r;
}

std::optional<LogoutReply> ReadLogoutReply(std::string_view body) {
    ApiReply reply(body);
    if (!reply.IsUsable()) return std::nullopt;
    LogoutReply r;
    r.info = reply.Root().String("info");
    r.status = reply.Root().Int("status");
    return r;
}

std::optional<QnttlReply> ReadQnttlReply(std::string_view body) {
    ApiReply reply(body);
    if (!reply.IsUsable()) return std::nullopt;
    QnttlReply r;
    r.status = reply.Root().Int("status");
    if (auto data = reply.Data()) {
        r.hasData = true;
        r.vip = data->DisplayText("vip");
        r.ttl = data->Int64("ttl");
        r.hourttl = data->Int64("hourttl");
    }
    return r;
}

std::optional<VtypeReply> ReadVtypeReply(std::string_view body) {
    ApiReply reply(body);
    if (!reply.IsUsable()) return std::nullopt;
    VtypeReply r;
    r.info = reply.Root().String("info");
    if (auto data = reply.Data()) {
        r.hasData = true;
        r.useflag = data->Int("useflag");
        r.noticeUrl = data->String("notice_url");
    }
    return r;
}
