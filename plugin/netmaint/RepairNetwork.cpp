/*
 * Runs the repair steps in a fixed order, from the netsh resets through ending the dialer to
 * deleting the database. No step's result is checked to stop the next, and the same closing text
 * is shown either way.
 */
#include "plugin/netmaint/RepairNetwork.h"

#include <windows.h>

#include "common/Contract.h"
#include "common/ProcessUtils.h"
#include "common/UniqueHandle.h"
#include "plugin/netmaint/RunCommand.h"
#include "plugin/log/DebugLog.h"

namespace {


void EndDialerProcess() {
    PROCESSENTRY32W entry{};
    UniqueHandle process;
    // Stays empty when no process is found or it cannot be opened; the log then shows 0 and
    // nothing is terminated.
    if (FindProcessByName(DialerExeNameW, &entry)) process.Reset(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    WriteDebugLog(L"关闭进程句柄 %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(process.Get())));
    if (process) TerminateProcess(process.Get(), 0);
}

}  // namespace

void RepairNetwork(IRepairHost& host) {
    const std::wstring netsh = SystemProgramPath(L"netsh.exe");
    RunCommand(netsh, L"winsock reset", true);
    RunCommand(netsh, L"int ip reset reset", true);
    WriteDebugLog(L"修复网络");
    EndDialerProcess();
    host.StopDialerOnWorker();
    const std::wstring database = host.ProgramFolder() + L"\\" + DatabaseFileName;
    // A database that does not exist is also logged as a failed deletion.
    WriteDebugLog(DeleteFileW(database.c_str()) ? L"删除程序数据库" : L"删除程序数据库失败");
    host.ShowRepairResult(RepairResultText);
}
