// Starting the market program "Marlo集市.exe" of the client folder with the machine's MAC
// and an address from the page.
#pragma once

#include <windows.h>

#include <string>

#include "common/Contract.h"

inline constexpr size_t MarketCommandLimit = 256;  // characters, with the terminator

struct MarketCommand {
    std::wstring application;  // full path: the system never searches for it
    std::wstring commandLine;  // the path quoted, then " -mac:<mac> -url:<address>"
};

enum class MarketCommandResult { Ok, BadAddress, TooLong };

// Builds the start of the market program. The address goes after "-url:" as it is (it may
// hold spaces), so one holding a double quote or a control character is refused: it could
// add arguments of its own. A command line that does not fit its 256 characters is refused
// rather than cut.
MarketCommandResult BuildMarketCommand(const std::wstring& clientFolder, const std::wstring& mac,
                                       const std::wstring& address, MarketCommand& command);

// Starts it hidden in the client folder. Returns the system error code (0 on success).
DWORD StartMarketProgram(const MarketCommand& command, const std::wstring& clientFolder);
