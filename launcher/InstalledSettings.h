// The three keys of "ver.ini" that every install sets, whatever the payload's copy said.
#pragma once

#include <string>

// Writes "Edition" = "zizura", "SpeedType" = "0", "KernelType" = "0", in this order, in
// section "QuellanSpeed" of "ver.ini" in the folder (ending in a separator); the other
// keys of the file are kept.
void WriteInstalledSettings(const std::wstring& installFolder);
