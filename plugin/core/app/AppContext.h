// The plug-in's process-wide record: what start-up learnt (client title, user id, client
// window), the main window, the lines and the program folder. Start-up and the main
// window's initialisation fill it on the UI thread before any worker starts; afterwards
// workers only read the window handles and read or write the two line fields, which are
// atomic for that reason.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

class CMainDlg_SW;

inline constexpr int FirstLineId = 10001;

struct AppContext {
    std::string clientTitle;  // code page 936; "" when not given
    std::string userId;       // "" when not given
    HWND clientWindow = nullptr;
    std::atomic<HWND> mainWindow{nullptr};
    CMainDlg_SW* mainDialog = nullptr;
    std::atomic<int> currentLine{FirstLineId};
    std::atomic<int> selectedLine{FirstLineId};
    std::wstring programFolder;  // without a trailing backslash
};

AppContext& TheAppContext();
