/*
 * Stores the edition and two numbers, the latter as decimal text, through three separate writes,
 * so the file changes one key at a time.
 */
#include "common/SettingsFile.h"

#include <windows.h>

#include "common/Contract.h"
#include "common/IniFile.h"

void WriteSettings(const std::wstring& iniPath, const std::wstring& edition, int speedType, int kernelType) {
    WriteIniString(iniPath, SettingsSectionW, L"Edition", edition);
    WriteIniString(iniPath, SettingsSectionW, L"SpeedType", std::to_wstring(speedType));
    WriteIniString(iniPath, SettingsSectionW, L"KernelType", std::to_wstring(kernelType));
}
