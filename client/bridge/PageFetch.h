// Fetching the page and its scripts the way the browser would, for the runner-based host.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

struct FetchResult {
    bool received = false;  // a reply came (whatever its status)
    DWORD status = 0;       // HTTP status, or the WinHTTP error when nothing came
    std::string body;
};

// The page and each of its scripts are some hundred KB; a few MB is far above them.
inline constexpr size_t PageMaxBodyBytes = 4 * 1024 * 1024;

// GET `url` (http or https) with bounded time-outs. A body that does not arrive whole, or is
// longer than maxBodyBytes (declared or received), is no reply: received false, status the
// WinHTTP error or ERROR_FILE_TOO_LARGE.
FetchResult HttpGet(const std::wstring& url, size_t maxBodyBytes = PageMaxBodyBytes);

// One <script> of a page: its source address (resolved) or its inline text.
struct PageScriptPart {
    std::wstring src;
    std::string inlineText;
};

// The page's <script> elements in document order. Relative sources are resolved against
// `pageUrl`; sources of another origin are left out (the runner only runs the page's own).
std::vector<PageScriptPart> ScriptsOfPage(const std::string& html, const std::wstring& pageUrl);

// "scheme://host[:port]" of an address, or "" if it has none.
std::wstring OriginOf(const std::wstring& url);
