// Writing "ver.ini": through common/IniFile only, so every other key and section of the
// file is kept and its narrow text stays code page 936.
#pragma once

#include <string>

// "Edition", "SpeedType", "KernelType", in this order, in section "QuellanSpeed" (wide writer).
void WriteSettings(const std::wstring& iniPath, const std::wstring& edition, int speedType, int kernelType);
