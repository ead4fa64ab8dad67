#include "common/SettingsFile.h"

#include <windows.h>

#include "common/Contract.h"

void WriteSettings(const std::wstring& iniPath, const std::wstring& edition, int speedType, int kernelType) {
    const wchar_t* file = iniPath.c_str();
    WritePrivateProfileStringW(SettingsSectionW, L"Edition", edition.c_str(), file);
    WritePrivateProfileStringW(SettingsSectionW, L"SpeedType", std::to_wstring(speedType).c_str(), file);
    WritePrivateProfileStringW(SettingsSectionW, L"KernelType", std::to_wstring(kernelType).c_str(), file);
}
