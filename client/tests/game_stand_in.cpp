// A stand-in for the watched game: copied under the game's file name, it runs until it is
// ended or until the milliseconds given as its argument (default 60000) have passed.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const DWORD lifetime = argc > 1 ? static_cast<DWORD>(wcstoul(argv[1], nullptr, 10)) : 60000;
    Sleep(lifetime);
    return 0;
}
