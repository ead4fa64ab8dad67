// The operator substitute that the fixture of these tests runs on their own ports, seen
// from the test programs: addresses, its control interface and its request log.
#pragma once

#include <string>
#include <vector>

#include "WebTestConfig.h"

std::string HttpBase();     // plain HTTP: pictures, generated files, control
std::string ApiBase();      // HTTPS with the good "localhost" certificate
std::string Api2Base();     // second HTTPS host
std::string ExpiredBase();  // HTTPS with an expired certificate from the test CA
std::string WrongHostBase();  // HTTPS with a certificate for another host name
std::string UntrustedBase();  // HTTPS with a certificate from an unknown CA
std::string TestCa();       // the test CA file, Windows path

// A text unique to the running test case and process (also against an earlier process with
// the same id), the same for every call in one test; for URLs and identities.
std::string UniqueTag();
std::string UrlEncode(const std::string& text);

// GET /control/<command>; returns the reply body ("" when the service did not answer).
std::string Control(const std::string& commandAndQuery);

struct LoggedRequest {
    std::string verb, target, path, query, range, api, fault;
    std::string refused;  // why the service refused the request before its sign, "" if it did not
    int port = 0;
    int status = 0;
    int signOk = -1;  // 1 accepted, 0 refused, -1 not an API request
};
// Requests the substitute received whose target contains `match`, oldest first.
std::vector<LoggedRequest> RequestLog(const std::string& match);

// Content of /gen/<size>/<name>.
std::string GeneratedBytes(const std::string& name, size_t size);
