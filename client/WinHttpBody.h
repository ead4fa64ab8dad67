// Reading the body of a WinHTTP reply within a limit that fits what the reply carries: a
// peer that declares or sends more than that gets the read stopped there, so that no
// answer, endless or huge, can take the client's memory.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstddef>
#include <string>

enum class BodyRead {
    Whole,    // the body, to its end
    TooLong,  // declared or sent past the limit: what came is dropped
    Broken,   // the reply broke off; GetLastError tells why
};

// Appends the body of `request` (a reply already received) to `body`. On TooLong and Broken
// `body` is left as it was. No exception leaves it.
BodyRead ReadBodyWithin(HINTERNET request, size_t limit, std::string& body) noexcept;
