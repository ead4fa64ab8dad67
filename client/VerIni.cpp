/*
 * Maps the client's settings to fixed keys of one ini section, with a default for each value read.
 * The readers and SaveNetworkInfo work on the path they are given; ApplyShortcutStartArgument
 * picks the install folder itself.
 */
#include "client/VerIni.h"

#include "client/ClientFolder.h"
#include "common/IniFile.h"

std::wstring ClientIniPath() { return GetClientFolderW() + SettingsFileNameW; }

std::wstring ReadEditionWide(const std::wstring& iniPath) {
    return ReadIniString(iniPath, SettingsSectionW, L"Edition", L"", 64);
}

// The default differs from the wide reader's: without the key, the channel is "rarazizezo", but
// CreateShortcut sees an empty edition and does not opt out.
std::string ReadEditionNarrow(const std::wstring& iniPath) {
    return ReadIniStringNarrow(iniPath, SettingsSectionW, L"Edition", "rarazizezo", 128);
}

int ReadSpeedType(const std::wstring& iniPath) { return ReadIniInt(iniPath, SettingsSectionW, L"SpeedType", 0); }

int ReadKernelType(const std::wstring& iniPath) { return ReadIniInt(iniPath, SettingsSectionW, L"KernelType", 0); }

void SaveNetworkInfo(const std::wstring& iniPath, const QUELLAN_UTIL::NetworkInfo& info) {
    WriteIniStringNarrow(iniPath, SettingsSectionW, L"ip", info.ip);
    WriteIniStringNarrow(iniPath, SettingsSectionW, L"mac", info.mac);
    WriteIniStringNarrow(iniPath, SettingsSectionW, L"gatewayip", info.gatewayip);
    WriteIniStringNarrow(iniPath, SettingsSectionW, L"gatewaymac", info.gatewaymac);
}

bool ApplyShortcutStartArgument(const std::wstring& startArgument) {
    if (startArgument != L"shortcut") return false;
    WriteSettings(std::wstring(InstallFolderW) + SettingsFileNameW, L"marlo", 0, 0);
    return true;
}
