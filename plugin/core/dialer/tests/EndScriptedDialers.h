// No dialer substitute outlives its test: every run the script's journal names that still
// runs is ended (each wait bounded).
#pragma once

#include <windows.h>

#include "common/UniqueHandle.h"
#include "peers/dialer/DialerScript.h"

inline void EndScriptedDialers(DialerScript::View& script) {
    for (int i = 0; i < DialerScript::MaxRuns; ++i) {
        const DWORD pid = script->journal[i].processId;
        if (!pid) continue;
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (process && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.Get(), 0);
            WaitForSingleObject(process.Get(), 5000);
        }
    }
}
