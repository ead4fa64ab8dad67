// The usage report: once per run the client tells the statistics service that it started,
// and with which channel ("Edition" of "ver.ini").
#pragma once

#include <windows.h>

#include <string>

#include "BuildSettings.h"
#include "client/WinHttpWrapper.h"

// The service answers a report with a word ("ok"); more than this is not its answer.
inline constexpr size_t StatReplyMaxBytes = 4096;

// Sends "<statUrl>?channel=<Edition>" (the channel as it stands, not encoded) and logs the
// answer. An address that does not fit in 256 bytes is not sent.
RequestResult StatClientReport(const std::wstring& iniPath, const std::string& statUrl = BuildSettings::StatUrl);

// The statistics worker's work: the report for the client folder's "ver.ini" to this
// build's address.
void StatClientProc();
