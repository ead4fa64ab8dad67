#include "launcher/CloseRunning.h"

#include "common/DebugLog.h"
#include "common/ProcessUtils.h"
#include "launcher/LauncherConstants.h"

UniqueHandle EndFirstProcessNamed(const wchar_t* exeName, UINT exitCode) {
    PROCESSENTRY32W entry{};
    if (!FindProcessByName(exeName, &entry)) return UniqueHandle();
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!process || !TerminateProcess(process.Get(), exitCode)) return UniqueHandle();
    return process;
}

bool WaitUntilExited(const std::vector<UniqueHandle>& processes, DWORD limitMs) {
    std::vector<HANDLE> handles;
    for (const UniqueHandle& process : processes) {
        if (process) handles.push_back(process.Get());
    }
    if (handles.empty()) return true;
    return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, limitMs) <
           WAIT_OBJECT_0 + handles.size();
}

void CloseRunningPrograms() {
    if (HWND client = FindWindowW(ClientWindowClassW, ClientWindowTitleW)) {
        DebugLog("[Logic] SendMessage Quit \n");
        DWORD_PTR result = 0;
        SendMessageTimeoutW(client, ClientMsg::Exit, 0, 0, SMTO_NORMAL, Launcher::ClientQuitTimeoutMs,
                            &result);
        Sleep(100);
    }
    DebugLog("[Logic] Kill Process \n");
    // Only the first process of each name is ended; what fails here shows up later as a
    // locked file during extraction.
    std::vector<UniqueHandle> ended;
    for (const wchar_t* name : Launcher::CloseList) ended.push_back(EndFirstProcessNamed(name, 0));
    // Termination only starts the end: a process keeps its files (its own program file
    // among them) until it has exited.
    WaitUntilExited(ended, Launcher::EndedProgramsWaitMs);
}
