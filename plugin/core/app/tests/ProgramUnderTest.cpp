// The plug-in program with the web API's addresses of the test's operator substitute; the
// start-up is the delivered program's.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>

#include "plugin/core/app/PluginStartup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    StartupOptions options;
    options.mainDlg.versionTarget.apiBase = PROGRAM_TEST_API;
    options.mainDlg.accountTarget.primaryApiBase = PROGRAM_TEST_API;
    options.mainDlg.accountTarget.secondaryApiBase = PROGRAM_TEST_API2;
    // The tests open the account's pay page this way (the QR sign-in); the delivered program
    // has no way to it.
    wchar_t page[8] = {};
    if (GetEnvironmentVariableW(L"MARLO_TEST_ACCOUNT_PAGE", page, 8) > 0) options.mainDlg.accountPageAtStart = _wtoi(page);
    ExitProcess(static_cast<UINT>(RunPlugin(instance, GetCommandLineW(), options)));
}
