// Times the launcher's install step (payload to temporary archive, extraction, deletion)
// for the payload of a given launcher, into a given folder. Prints "install_ms <value>".
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/UniqueHandle.h"
#include "launcher/PayloadInstall.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: launcher_install_benchmark LAUNCHER.exe WORK_FOLDER\\ INSTALL_FOLDER\\\n");
        return 2;
    }
    UniqueModule launcher(LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!launcher) {
        std::fprintf(stderr, "cannot load %ls: %lu\n", argv[1], GetLastError());
        return 1;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    InstallPayload(launcher.Get(), argv[2], argv[3]);
    QueryPerformanceCounter(&end);
    std::printf("install_ms %.3f\n", 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return 0;
}
