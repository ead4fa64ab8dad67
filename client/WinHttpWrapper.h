// The client's one kind of web request: a plain HTTP GET whose body is read as text.
#pragma once

#include <cstddef>
#include <string>

// Far above any answer of the services the client asks (a few bytes to a few KB).
inline constexpr size_t DefaultMaxBodyBytes = 64 * 1024;

struct RequestResult {
    std::string body;  // the bytes received, as they came
    int success = 0;   // 1 when the body was read to its end
};

// GET `address` (narrow, code page 936) through WinHTTP, synchronously on the caller's
// thread. The status code is not looked at: an error page is a body like any other. Each
// failing step is one log line and an empty result, and so is a body longer than
// maxBodyBytes (declared or received): the read stops there.
RequestResult CWinHttpWrpper(const std::string& address, size_t maxBodyBytes = DefaultMaxBodyBytes);
