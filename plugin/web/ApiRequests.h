// Builders of the six signed web API requests. Each returns the complete URL, or "" when
// the request is refused: a value that would change the query the sign covers ("&", "?",
// "#", "=" or a blank in it), or a URL or signed text longer than its buffer. A refusal is
// written to the debug log. Values go into the query verbatim, never percent-encoded.
#pragma once

#include <string>
#include <string_view>

#include "BuildSettings.h"
#include "plugin/web/RequestIdentity.h"

// Longest URLs, without the terminating zero.
inline constexpr size_t AccountUrlLimit = 2047;  // "/bjapi.php?"
inline constexpr size_t SoftUrlLimit = 1023;     // "/ssoft.php?"

std::string BuildAccessTokenUrl(const RequestIdentity& id,
                                std::string_view base = BuildSettings::PrimaryApiBase);
std::string BuildCheckLoginUrl(std::string_view token, std::string_view base = BuildSettings::PrimaryApiBase);
std::string BuildLogoutUrl(std::string_view openid, const RequestIdentity& id,
                           std::string_view base = BuildSettings::PrimaryApiBase);
std::string BuildQnttlUrl(const RequestIdentity& id, std::string_view base = BuildSettings::SecondaryApiBase);
std::string BuildVtypeUrl(const RequestIdentity& id, long long t,
                          std::string_view base = BuildSettings::PrimaryApiBase);
// The usage report, type 11.
std::string BuildDockUrl(const RequestIdentity& id, long long t,
                         std::string_view base = BuildSettings::PrimaryApiBase);

// True when `value` can stand in a query unescaped without changing its parameters.
bool IsQuerySafe(std::string_view value);
