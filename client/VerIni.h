// "ver.ini", the client's settings file: section "QuellanSpeed", read and written only
// through common/IniFile so that every other key and section is kept and the narrow
// texts are code page 936 on every system.
#pragma once

#include <string>

#include "client/NetworkInfo.h"
#include "common/SettingsFile.h"
#include "common/Contract.h"


// "ver.ini" of the client folder.
std::wstring ClientIniPath();

// "Edition" for the shortcut test: wide, 64 characters, default empty.
std::wstring ReadEditionWide(const std::wstring& iniPath);
// "Edition" as channel text: narrow, 128 bytes, default "rarazizezo".
std::string ReadEditionNarrow(const std::wstring& iniPath);
// Narrow integer readers, default 0.
int ReadSpeedType(const std::wstring& iniPath);
int ReadKernelType(const std::wstring& iniPath);

// "ip", "mac", "gatewayip", "gatewaymac", in this order (narrow writer).
void SaveNetworkInfo(const std::wstring& iniPath, const QUELLAN_UTIL::NetworkInfo& info);

// Start step for the argument "shortcut": only that exact text writes the install
// folder's "ver.ini" (Edition "marlo", 0, 0), whatever folder the client runs from.
// Returns whether it wrote.
bool ApplyShortcutStartArgument(const std::wstring& startArgument);
