/*
 * Passes fixed values to WriteSettings for the settings file in the install folder.
 */
#include "launcher/InstalledSettings.h"

#include "common/SettingsFile.h"
#include "common/Contract.h"

void WriteInstalledSettings(const std::wstring& installFolder) {
    WriteSettings(installFolder + SettingsFileNameW, L"zizura", 0, 0);
}
