// Installs the payload carried as resource ZIPRES/1000: writes it to a temporary archive
// in the launcher folder, extracts that into the install folder and deletes it again.
#pragma once

#include <windows.h>

#include <string>

// Both folders end in a separator. Every failure is a "[Logic] " line; none stops the run.
void InstallPayload(HMODULE module, const std::wstring& launcherFolder, const std::wstring& installFolder);
// The same, with the number of the first temporary archive name tried given instead of
// the tick count.
void InstallPayload(HMODULE module, const std::wstring& launcherFolder, const std::wstring& installFolder,
                    int firstNumber);

// "%sjsq_temp_%d.zip" with the launcher folder and the tick count as a signed number.
std::wstring TemporaryArchivePath(const std::wstring& launcherFolder);
std::wstring TemporaryArchivePath(const std::wstring& launcherFolder, int number);
