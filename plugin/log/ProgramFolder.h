#pragma once

#include <string>

// The folder of the running program file in its long form, without a trailing separator.
std::wstring GetProgramFolder();
