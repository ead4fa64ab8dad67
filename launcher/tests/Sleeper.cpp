// A process that stays alive for a while and can be copied under any name, such as a
// program of the launcher's close list.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    Sleep(30000);
    return 7;
}
