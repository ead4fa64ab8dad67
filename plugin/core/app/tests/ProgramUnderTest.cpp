// The plug-in program with the web API's addresses of the test's operator substitute; the
// start-up is the delivered program's.
#include <winsock2.h>
#include <windows.h>

#include "plugin/core/app/PluginStartup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    StartupOptions options;
    options.mainDlg.versionTarget.apiBase = PROGRAM_TEST_API;
    options.mainDlg.accountTarget.primaryApiBase = PROGRAM_TEST_API;
    options.mainDlg.accountTarget.secondaryApiBase = PROGRAM_TEST_API2;
    ExitProcess(static_cast<UINT>(RunPlugin(instance, GetCommandLineW(), options)));
}
