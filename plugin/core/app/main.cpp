// "QuellanSpeed.dat": the plug-in program the client starts in plug-in mode.
#include <winsock2.h>
#include <windows.h>

#include "plugin/core/app/PluginStartup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const int code = RunPlugin(instance, GetCommandLineW());
    // Workers still blocked in the web API or in waits end with the process, not after the
    // program's statics have gone.
    ExitProcess(static_cast<UINT>(code));
}
