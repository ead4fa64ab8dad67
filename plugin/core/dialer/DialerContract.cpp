/*
 * Maps the dialer's exit codes to log texts and builds the command line it is started with.
 */
#include "plugin/core/dialer/DialerContract.h"

#include <cwchar>

const wchar_t* DialerExitLogText(DWORD exitCode) {
    switch (exitCode) {
    case DialerExitNoLine: return L"拨号程序异常退出  获取线路失败";
    case DialerExitNoPolicy: return L"拨号程序异常退出  获取策略失败";
    case DialerExitBadArguments: return L"拨号程序异常退出  参数错误";
    case DialerExitHeartbeatStopped: return L"拨号程序异常退出  心跳停止";
    default: return nullptr;
    }
}

std::wstring DialerCommandLine(const std::wstring& programFolder, DWORD pluginProcessId, int line) {
    wchar_t arguments[64] = {};
    // Two ints of at most 11 characters each make the longest result 35 characters, well inside
    // the 64.
    std::swprintf(arguments, 64, DialerArgumentFormat, static_cast<int>(pluginProcessId), line, 0, 0);
    return L"\"" + programFolder + L"\\" + DialerExeNameW + L"\" " + arguments;
}
