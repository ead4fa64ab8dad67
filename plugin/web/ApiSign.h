// Signs of the web API requests. Parameters are texts "name=value" exactly as they stand in
// the query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Longest signed texts the requests allow, without the terminating zero.
inline constexpr size_t KeySignedTextLimit = 999;
inline constexpr size_t AffixSignedTextLimit = 99;

// key "-" the parameters sorted by unsigned bytes and joined with "&" "-".
std::string KeySignedText(std::vector<std::string> params, std::string_view key);
// Md5Hex of KeySignedText with the build's SignKey; "" when the text exceeds its limit.
std::string SignByKey(const std::vector<std::string>& params);
// Same with an explicit key, for the service side and the tests.
std::string SignByKeyWith(const std::vector<std::string>& params, std::string_view key);

// Affix signs; "" when the text exceeds its limit.
std::string VtypeSign(std::string_view gw, std::string_view mac, std::string_view ip);
std::string DockSign(std::string_view gw, std::string_view mac, std::string_view t);
