// Entry point of "Marlo加速.exe".
#include <windows.h>

#include "client/ClientFolder.h"
#include "client/CrashDump.h"
#include "client/app/LoginLogic.h"

namespace {

// The crash-dump filter is in place before the entry point runs.
struct CrashFilterAtStart {
    CrashFilterAtStart() { InstallCrashDumpFilter(); }
} crashFilterAtStart;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    GetClientFolder();  // computed on the main thread before any worker exists
    LoginLogic logic(instance, commandLine ? commandLine : L"");
    return logic.Run();
}
