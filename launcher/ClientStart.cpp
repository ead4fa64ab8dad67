#include "launcher/ClientStart.h"

#include <windows.h>

#include "common/DebugLog.h"
#include "common/UniqueHandle.h"
#include "launcher/LauncherConstants.h"

std::wstring ClientCommandLine(const std::wstring& installFolder, const std::wstring& arguments) {
    return L"\"" + installFolder + ClientExeNameW + L"\" " + arguments;
}

bool StartClient(const std::wstring& installFolder, const std::wstring& arguments) {
    std::wstring command = ClientCommandLine(installFolder, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, installFolder.c_str(), &startup,
                        &info)) {
        DebugLog("[Logic] 启动Marlo加速器失败: %d \n", static_cast<int>(GetLastError()));
        return false;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    DebugLog("[Logic] 启动Marlo加速器成功 \n");
    return true;
}
