// The version check (request vtype) run once while the main window initialises, the notice
// page address it brings back, and the usage report sent when the user leaves through the
// tray menu (request dock, type 11). Both wait for their reply on the calling thread.
#pragma once

#include <windows.h>

#include <string>

#include "BuildSettings.h"
#include "plugin/web/RequestIdentity.h"

// The notice page address from the version check; "" until a check stored one.
std::string NoticeLink();

// Asks until a usable reply arrives, one attempt every 5 s; returns data.useflag, or -1
// when the check was refused, data is missing or useflag is not an int. Stores
// data.notice_url in NoticeLink.
int VersionCheck();

// Sends one usage report; the reply is not read. Returns within about 3 s.
void SendExitReport();

// The same exchanges against a given service, identity and notice-link store.
struct VersionCheckTarget {
    std::string apiBase = BuildSettings::PrimaryApiBase;
    std::string trustStore = BuildSettings::TrustStore;
    unsigned retryDelayMs = 5000;
};
// A set `stop` ends the retries (-1).
int RunVersionCheck(const VersionCheckTarget& target, const RequestIdentity& id, std::string& noticeLink,
                    HANDLE stop = nullptr);
void RunExitReport(const VersionCheckTarget& target, const RequestIdentity& id);
