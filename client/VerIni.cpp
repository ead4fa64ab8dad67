#include "client/VerIni.h"

#include <windows.h>

#include "client/ClientFolder.h"
#include "common/TextConvert.h"

std::wstring ClientIniPath() { return GetClientFolderW() + SettingsFileNameW; }

std::wstring ReadEditionWide(const std::wstring& iniPath) {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(SettingsSectionW, L"Edition", L"", value, 64, iniPath.c_str());
    return value;
}

std::string ReadEditionNarrow(const std::wstring& iniPath) {
    char value[128] = {};
    GetPrivateProfileStringA(SettingsSectionA, "Edition", "rarazizezo", value, 128, WideToAnsi(iniPath).c_str());
    return value;
}

int ReadSpeedType(const std::wstring& iniPath) {
    return static_cast<int>(GetPrivateProfileIntA(SettingsSectionA, "SpeedType", 0, WideToAnsi(iniPath).c_str()));
}

int ReadKernelType(const std::wstring& iniPath) {
    return static_cast<int>(GetPrivateProfileIntA(SettingsSectionA, "KernelType", 0, WideToAnsi(iniPath).c_str()));
}

void SaveNetworkInfo(const std::wstring& iniPath, const QUELLAN_UTIL::NetworkInfo& info) {
    const std::string file = WideToAnsi(iniPath);
    WritePrivateProfileStringA(SettingsSectionA, "ip", info.ip.c_str(), file.c_str());
    WritePrivateProfileStringA(SettingsSectionA, "mac", info.mac.c_str(), file.c_str());
    WritePrivateProfileStringA(SettingsSectionA, "gatewayip", info.gatewayip.c_str(), file.c_str());
    WritePrivateProfileStringA(SettingsSectionA, "gatewaymac", info.gatewaymac.c_str(), file.c_str());
}

bool ApplyShortcutStartArgument(const std::wstring& startArgument) {
    if (startArgument != L"shortcut") return false;
    WriteSettings(std::wstring(InstallFolderW) + SettingsFileNameW, L"marlo", 0, 0);
    return true;
}
