/*
 * Turns an address into one blocking WinHTTP GET. The address is split into host, port, path and
 * query, then a session, a connection and a request are opened, each from the one before, and the
 * reply's body is read under the caller's limit. A step that fails logs its reason and returns the
 * result as it was made, with an empty body and success 0. The handles sit in owners that close
 * them on each way out, so the early returns need no clean-up.
 */
#include "client/WinHttpWrapper.h"

#include <windows.h>
#include <winhttp.h>

#include "client/WinHttpBody.h"
#include "common/DebugLog.h"
#include "common/UniqueHandle.h"
#include "common/TextConvert.h"

namespace {

// WinHTTP hands back a null handle when it fails to open one, so null is the empty value that the
// `!session`, `!connection` and `!request` tests look for.
struct InternetHandleTraits {
    using Type = HINTERNET;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { WinHttpCloseHandle(h); }
};
using UniqueInternet = UniqueResource<InternetHandleTraits>;

}  // namespace

RequestResult CWinHttpWrpper(const std::string& address, size_t maxBodyBytes) {
    RequestResult result;
    const std::wstring url = AnsiToWide(address);
    wchar_t scheme[512] = {};
    wchar_t host[512] = {};
    wchar_t path[512] = {};
    wchar_t extra[512] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = 512;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 512;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 512;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 512;
    if (!WinHttpCrackUrl(url.c_str(), 0, ICU_ESCAPE, &parts)) {
        DebugLog("failed to WinHttpCrackUrl, %d  ==》 URL:%s \n", static_cast<int>(GetLastError()), address.c_str());
        return result;
    }

    // The last argument, 0, keeps the session synchronous: the calls below block, and their
    // results can be used as soon as they return. Declared first, the session is also closed last,
    // after the connection and request opened from it.
    UniqueInternet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        DebugLog("failed to WinHttpOpen, %d ==》 URL:%s \n", static_cast<int>(GetLastError()), address.c_str());
        return result;
    }
    UniqueInternet connection(WinHttpConnect(session.Get(), host, parts.nPort, 0));
    if (!connection) {
        DebugLog("[CWinHttpWrpper] failed to WinHttpConnect, %d ==》 URL:%s \n", static_cast<int>(GetLastError()),
                 address.c_str());
        return result;
    }
    // The query was split off into `extra`; without joining it again the server would get the bare
    // path.
    const std::wstring object = std::wstring(path) + extra;
    UniqueInternet request(WinHttpOpenRequest(connection.Get(), L"GET", object.c_str(), L"HTTP/1.1",
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_REFRESH));
    if (!request) {
        DebugLog("[CWinHttpWrpper]  failed to WinHttpOpenRequest, %d ==》 URL:%s \n", static_cast<int>(GetLastError()),
                 address.c_str());
        return result;
    }
    if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        DebugLog("[CWinHttpWrpper]  failed to WinHttpSendRequest, %d ==》 URL:%s \n", static_cast<int>(GetLastError()),
                 address.c_str());
        return result;
    }
    if (!WinHttpReceiveResponse(request.Get(), nullptr)) {
        // No reply (the service hung up or answered garbage): there is no body to report.
        DebugLog("[CWinHttpWrpper]  failed to WinHttpReceiveResponse, %d ==》 URL:%s \n",
                 static_cast<int>(GetLastError()), address.c_str());
        return result;
    }

    // The body is filled only on Whole, so a caller never sees part of a reply. With a limit of
    // 65536, a reply that declares 70000 bytes leaves it empty and success at 0.
    switch (ReadBodyWithin(request.Get(), maxBodyBytes, result.body)) {
    case BodyRead::Whole:
        break;
    case BodyRead::TooLong:
        // An answer longer than anything the service sends is not read on.
        DebugLog("[CWinHttpWrpper]  reply longer than %u bytes, not read ==》 URL:%s \n",
                 static_cast<unsigned>(maxBodyBytes), address.c_str());
        return result;
    case BodyRead::Broken:
        // A reply that breaks off (or never came) is not a whole body.
        DebugLog("[CWinHttpWrpper]  failed to WinHttpReadData, %d ==》 URL:%s \n", static_cast<int>(GetLastError()),
                 address.c_str());
        return result;
    }
    result.success = 1;
    return result;
}
