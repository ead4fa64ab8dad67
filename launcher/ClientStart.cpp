/*
 * Joins the install folder and the client's file name into a quoted command line, starts it
 * through HiddenProcess and logs the outcome.
 */
#include "launcher/ClientStart.h"

#include <windows.h>

#include "common/DebugLog.h"
#include "common/HiddenProcess.h"
#include "launcher/LauncherConstants.h"

std::wstring ClientCommandLine(const std::wstring& installFolder, const std::wstring& arguments) {
    // The folder must end in a separator, since the file name follows it directly.
    return L"\"" + installFolder + ClientExeNameW + L"\" " + arguments;
}

bool StartClient(const std::wstring& installFolder, const std::wstring& arguments) {
    const HiddenProcess client =
        HiddenProcess::Start({ClientCommandLine(installFolder, arguments), nullptr, installFolder.c_str()});
    if (!client.Started()) {
        DebugLog("[Logic] 启动Marlo加速器失败: %d \n", static_cast<int>(client.StartError()));
        return false;
    }
    DebugLog("[Logic] 启动Marlo加速器成功 \n");
    return true;
}
