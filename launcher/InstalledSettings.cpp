#include "launcher/InstalledSettings.h"

#include <windows.h>

#include "launcher/LauncherConstants.h"

void WriteInstalledSettings(const std::wstring& installFolder) {
    const std::wstring file = installFolder + Launcher::SettingsFileName;
    WritePrivateProfileStringW(L"QuellanSpeed", L"Edition", L"zizura", file.c_str());
    WritePrivateProfileStringW(L"QuellanSpeed", L"SpeedType", L"0", file.c_str());
    WritePrivateProfileStringW(L"QuellanSpeed", L"KernelType", L"0", file.c_str());
}
