// MD5 digests through the system's CNG provider.
#pragma once

#include <string>
#include <string_view>

// The MD5 digest of the bytes of `text` as 32 lower-case hex digits; "" only when the
// system's hash provider cannot be used.
std::string Md5Hex(std::string_view text);
