/*
 * Checks and joins the page's address and the MAC, then launches the result; `command` is filled
 * only on Ok, so start nothing after a refusal.
 */
#include "client/app/MarketStart.h"

#include "common/HiddenProcess.h"

MarketCommandResult BuildMarketCommand(const std::wstring& clientFolder, const std::wstring& mac,
                                       const std::wstring& address, MarketCommand& command) {
    for (wchar_t c : address)
        if (c == L'"' || c < 0x20 || c == 0x7F) return MarketCommandResult::BadAddress;
    // Refuses the space too, unlike the address: it would end the -mac: argument early.
    for (wchar_t c : mac)
        if (c == L'"' || c <= 0x20 || c == 0x7F) return MarketCommandResult::BadAddress;
    std::wstring application = clientFolder + MarketExeNameW;
    std::wstring line = L"\"" + application + L"\" -mac:" + mac + L" -url:" + address;
    // The terminator counts: 255 characters fit, 256 do not.
    if (line.size() + 1 > MarketCommandLimit) return MarketCommandResult::TooLong;
    command.application = std::move(application);
    command.commandLine = std::move(line);
    return MarketCommandResult::Ok;
}

DWORD StartMarketProgram(const MarketCommand& command, const std::wstring& clientFolder) {
    return HiddenProcess::Start({command.commandLine, command.application.c_str(), clientFolder.c_str()}).StartError();
}
