#include "launcher/CloseRunning.h"

#include <windows.h>

#include "common/DebugLog.h"
#include "common/ProcessUtils.h"
#include "launcher/LauncherConstants.h"

void CloseRunningPrograms() {
    if (HWND client = FindWindowW(ClientWindowClassW, ClientWindowTitleW)) {
        DebugLog("[Logic] SendMessage Quit \n");
        DWORD_PTR result = 0;
        SendMessageTimeoutW(client, Launcher::ClientQuitMessage, 0, 0, SMTO_NORMAL, Launcher::ClientQuitTimeoutMs,
                            &result);
        Sleep(100);
    }
    DebugLog("[Logic] Kill Process \n");
    // Only the first process of each name is ended; what fails here shows up later as a
    // locked file during extraction.
    for (const wchar_t* name : Launcher::CloseList) KillProcessByName(name, 0);
}
