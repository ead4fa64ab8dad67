// Entry point of "Marlo加速器.exe". It has no window and always exits with 0.
#include <windows.h>

#include "launcher/LauncherRun.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    RestrictDllSearch();
    RunLauncher(instance, commandLine ? commandLine : L"");
    return 0;
}
