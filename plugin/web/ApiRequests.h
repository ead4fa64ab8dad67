// Builders of the six signed web API requests. Each returns the complete URL, or "" when
// the request is refused: a value that would change the query the sign covers ("&", "?",
// "#", a blank, tab, CR or LF in it), or a URL or signed text longer than its buffer. A
// refusal is written to the debug log. Values go into the query verbatim, never
// percent-encoded: the server reads the raw query, splitting it at "&" and each parameter at
// its first "=", and signs exactly those raw texts. So "=" inside a value (a base64 token) is
// harmless, and "%" and "+" pass as they are: nothing on either side decodes them.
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
