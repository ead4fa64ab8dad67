/*
 * Builds the report address from the edition in the settings file, sends it and logs the outcome.
 * An address that is not sent gives a default RequestResult, which is logged and returned like an
 * answer.
 */
#include "client/StatClient.h"

#include <cstdio>

#include "client/VerIni.h"
#include "common/DebugLog.h"

RequestResult StatClientReport(const std::wstring& iniPath, const std::string& statUrl) {
    const std::string channel = ReadEditionNarrow(iniPath);
    char address[256] = {};
    const int length = _snprintf(address, sizeof(address), "%s?channel=%s", statUrl.c_str(), channel.c_str());
    RequestResult result;
    // _snprintf returns a negative number when the text is cut, and 256 when it fits without its
    // terminator; 255 characters is the longest address sent.
    if (length < 0 || length >= static_cast<int>(sizeof(address))) {
        // A cut address would report a wrong channel, or none.
        DebugLog("[CLoginWnd] StatClientProc: address too long, not sent: %s?channel=%s \n", statUrl.c_str(),
                 channel.c_str());
    } else {
        result = CWinHttpWrpper(address, StatReplyMaxBytes);
    }
    DebugLog("[CLoginWnd] StatClientProc: Result ==> [%s], Code ==> [%d] \n", result.body.c_str(), result.success);
    return result;
}

void StatClientProc() { StatClientReport(ClientIniPath()); }
