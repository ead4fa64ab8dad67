/*
 * Appends a response body to a string without exceeding a size limit. A declared length over the
 * limit is refused before reading; otherwise pieces are counted as they arrive, since the header
 * may be absent.
 */
#include "client/WinHttpBody.h"

#include <new>

namespace {

// The declared length, when there is one that WinHTTP can read as a number.
bool DeclaredLength(HINTERNET request, unsigned long long& length) {
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return false;
    wchar_t* end = nullptr;
    length = wcstoull(text, &end, 10);
    return end != text;
}

}  // namespace

BodyRead ReadBodyWithin(HINTERNET request, size_t limit, std::string& body) noexcept {
    // `body` may already hold text: the limit counts only what is added, and a failed read cuts
    // back to this length.
    const size_t kept = body.size();
    unsigned long long declared = 0;
    if (DeclaredLength(request, declared) && declared > limit) return BodyRead::TooLong;
    try {
        for (;;) {
            char piece[4096];
            DWORD read = 0;
            if (!WinHttpReadData(request, piece, sizeof(piece), &read)) {
                // Saved because the resize could change the last error the caller reads.
                const DWORD error = GetLastError();
                body.resize(kept);
                SetLastError(error);
                return BodyRead::Broken;
            }
            if (read == 0) return BodyRead::Whole;
            // Testing `read` first keeps `limit - read` from wrapping. With limit 10, 6 bytes held
            // and 5 read, 6 > 5 refuses the piece.
            if (read > limit || body.size() - kept > limit - read) {
                body.resize(kept);
                return BodyRead::TooLong;
            }
            body.append(piece, read);
        }
    } catch (const std::bad_alloc&) {
        body.resize(kept);
        return BodyRead::TooLong;
    }
}
