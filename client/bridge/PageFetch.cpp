/*
 * Downloads a page over WinHTTP and cuts its scripts out by plain text search, with no HTML
 * parser. The body of a successful HttpGet goes to ScriptsOfPage, which yields inline text
 * directly and, for same-origin sources, an absolute address to fetch with a further HttpGet.
 * Searches run on a lowercased copy while results are cut from the original at the same positions,
 * so Lower must keep the length. No state is kept between calls.
 */
#include "client/bridge/PageFetch.h"

#include <winhttp.h>

#include <algorithm>
#include <cctype>

#include "client/WinHttpBody.h"
#include "common/TextConvert.h"

namespace {

struct InternetTraits {
    using Type = HINTERNET;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { WinHttpCloseHandle(h); }
};

// Sole owner of one WinHTTP handle; copying is deleted because two owners would close it twice.
class Internet {
public:
    explicit Internet(HINTERNET h = nullptr) : h_(h) {}
    ~Internet() {
        if (h_) InternetTraits::Close(h_);
    }
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
    HINTERNET Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

constexpr int TimeoutMs = 5000;  // each step; the host waits for a fetch when it goes

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which UTF-8 bytes above 0x7F become where char is
    // signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The value of attribute `name` inside one tag's text, or false.
bool AttributeOf(const std::string& tag, const std::string& name, std::string& value) {
    std::string lower = Lower(tag);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // Whitespace must precede the name: in ` data-src="a" src="b"` the first hit follows a
        // hyphen and is skipped, the second gives b.
        bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
        size_t p = at + name.size();
        while (p < lower.size() && std::isspace(static_cast<unsigned char>(lower[p]))) ++p;
        if (!startsWord || p >= lower.size() || lower[p] != '=') {
            at += name.size();
            continue;
        }
        ++p;
        while (p < lower.size() && std::isspace(static_cast<unsigned char>(lower[p]))) ++p;
        if (p >= tag.size()) return false;
        char quote = tag[p];
        if (quote == '"' || quote == '\'') {
            size_t end = tag.find(quote, p + 1);
            if (end == std::string::npos) return false;
            value = tag.substr(p + 1, end - p - 1);
        } else {
            size_t end = p;
            while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
            value = tag.substr(p, end - p);
        }
        return true;
    }
    return false;
}

std::wstring Resolve(const std::wstring& pageUrl, const std::wstring& src) {
    if (src.rfind(L"http://", 0) == 0 || src.rfind(L"https://", 0) == 0) return src;
    std::wstring origin = OriginOf(pageUrl);
    // Must come before the test for a single slash, which would also match and append the other
    // host to this page's origin.
    if (src.rfind(L"//", 0) == 0) return pageUrl.substr(0, pageUrl.find(L':') + 1) + src;
    if (!src.empty() && src[0] == L'/') return origin + src;
    // The query is cut first because it may hold slashes: page path `/a/b?p=/q` with source `c.js`
    // gives `/a/c.js`.
    std::wstring base = pageUrl.substr(0, pageUrl.find_first_of(L"?#"));
    size_t slash = base.rfind(L'/');
    // When the page address ends right after its host, the last slash found is the scheme's and
    // lies inside the origin, so a slash is added.
    if (slash == std::wstring::npos || slash < origin.size()) return origin + L"/" + src;
    return base.substr(0, slash + 1) + src;
}

}  // namespace

std::wstring OriginOf(const std::wstring& url) {
    size_t scheme = url.find(L"://");
    if (scheme == std::wstring::npos) return L"";
    size_t end = url.find_first_of(L"/?#", scheme + 3);
    return url.substr(0, end);
}

FetchResult HttpGet(const std::wstring& url, size_t maxBodyBytes) {
    FetchResult result;
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer makes WinHttpCrackUrl point into `url` instead of
    // copying, so the parts are not terminated and must be taken by length.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        result.status = GetLastError();
        return result;
    }
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";
    Internet session(WinHttpOpen(L"Marlo", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // The comma reads the error before any handle closes, as destructors run after the return
    // expression.
    if (!session) return result.status = GetLastError(), result;
    // The limit applies separately to resolving, connecting, sending and receiving, so a whole
    // request may take longer than 5 s.
    WinHttpSetTimeouts(session.Get(), TimeoutMs, TimeoutMs, TimeoutMs, TimeoutMs);
    Internet connection(WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
    if (!connection) return result.status = GetLastError(), result;
    Internet request(WinHttpOpenRequest(connection.Get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return result.status = GetLastError(), result;
    if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.Get(), nullptr))
        return result.status = GetLastError(), result;
    DWORD status = 0, size = sizeof(status);
    WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    switch (ReadBodyWithin(request.Get(), maxBodyBytes, result.body)) {
    case BodyRead::Whole:
        result.received = true;
        result.status = status;
        break;
    case BodyRead::TooLong:
        result.status = ERROR_FILE_TOO_LARGE;
        break;
    case BodyRead::Broken:
        // Half a document is not the document: its scripts would run cut.
        result.status = GetLastError();
        break;
    }
    return result;
}

std::vector<PageScriptPart> ScriptsOfPage(const std::string& html, const std::wstring& pageUrl) {
    std::vector<PageScriptPart> parts;
    std::string lower = Lower(html);
    std::wstring origin = OriginOf(pageUrl);
    size_t at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        size_t tagEnd = lower.find('>', at);
        if (tagEnd == std::string::npos) break;
        size_t close = lower.find("</script", tagEnd);
        // An unclosed script runs to the end of the page, and the next search then finds nothing.
        if (close == std::string::npos) close = lower.size();
        std::string tag = html.substr(at, tagEnd - at);
        std::string src;
        PageScriptPart part;
        if (AttributeOf(tag, "src", src)) {
            part.src = Resolve(pageUrl, Utf8ToWide(src));
            // Clearing the source leaves both fields empty, so the check below drops the part.
            if (OriginOf(part.src) != origin) part.src.clear();
        } else {
            // With the tag's end at 7 and the closing tag at 11, the text is the 3 characters from
            // 8.
            part.inlineText = html.substr(tagEnd + 1, close - tagEnd - 1);
        }
        if (!part.src.empty() || !part.inlineText.empty()) parts.push_back(std::move(part));
        // Resuming at the closing tag steps over anything in the script's own text that looks like
        // another opening tag.
        at = close;
    }
    return parts;
}
