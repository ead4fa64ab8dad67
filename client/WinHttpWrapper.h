// The client's one kind of web request: a plain HTTP GET whose body is read as text.
#pragma once

#include <string>

struct RequestResult {
    std::string body;  // the bytes received, as they came
    int success = 0;   // 1 when the body was read to its end
};

// GET `address` (narrow, code page 936) through WinHTTP, synchronously on the caller's
// thread. The status code is not looked at: an error page is a body like any other. Each
// failing step is one log line and an empty result.
RequestResult CWinHttpWrpper(const std::string& address);
