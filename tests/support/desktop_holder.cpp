// Holds the test session's desktop. Wine starts its desktop process ("explorer.exe /desktop")
// from the first program that needs the desktop, and that process inherits the program's
// standard output and error; it lives on while any program still uses the desktop. Started
// by a test under ctest, it kept that test's output pipe open long after the test had ended,
// so ctest saw the test hang at its exit. Started once by the test environment with its
// output detached, this program makes Wine start the desktop process here and keeps the
// desktop in use until the environment's server is stopped.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    GetDesktopWindow();  // starts the desktop process if none runs
    Sleep(INFINITE);
    return 0;
}
