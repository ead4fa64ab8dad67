#include "plugin/core/app/PluginStartup.h"

#include <ole2.h>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/core/app/ClientWindowSearch.h"
#include "plugin/core/app/CommandLine.h"
#include "plugin/core/app/MessageFilter.h"
#include "plugin/log/DebugLog.h"
#include "plugin/ui/PluginControls.h"
#include "plugin/ui/PluginResources.h"
#include "plugin/web/HttpTransfer.h"
#include "plugin/web/RequestIdentity.h"

std::wstring WorkingFolderFor(const std::wstring& programPath) {
    const size_t slash = programPath.rfind(L'\\');
    return (slash == std::wstring::npos ? std::wstring() : programPath.substr(0, slash + 1)) + L"..\\turboPlug";
}

int RunPlugin(HINSTANCE instance, const std::wstring& commandLine, StartupOptions options) {
    // 1. One instance; the handle is held until the process ends.
    UniqueHandle instanceMutex(CreateMutexW(nullptr, TRUE, SingleInstanceMutexName));
    if (instanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) return 1;

    // 2. The command line.
    AppContext& context = TheAppContext();
    const CommandLineValues values = ParseCommandLine(WideToAnsi(commandLine));
    context.clientTitle = values.clientTitle;
    context.userId = values.userId;
    TheRequestIdentity().userId = values.userId;

    // 3. The client's window, once.
    context.clientWindow = FindClientWindow(context.clientTitle);

    // 4. The message filter: the only start-up step whose failure ends the program.
    if (!OpenMessageFilter(options.filterLibrary, options.filterOperation)) return -1;

    // 5, 6.
    OleInitialize(nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    SetCurrentDirectoryW(WorkingFolderFor(path).c_str());

    // 7. The kit with the program's own resources and elements.
    InitHttpTransfer();
    RegisterPluginControls();
    RegisterPluginNamedIds();
    std::wstring error;
    std::shared_ptr<QnUi::Resources> resources = LoadPluginResources(instance, &error);
    if (!resources) WriteDebugLog(L"界面资源加载失败: %s", error.c_str());
    int exitCode = 0;
    {
        // 8. The hidden main window; its whole initialisation runs inside WM_INITDIALOG.
        CMainDlg_SW mainDlg(resources, context, options.mainDlg);
        if (resources && mainDlg.CreateMainWindow(&error)) {
            SendMessageW(mainDlg.GetHWND(), WM_INITDIALOG, 0, 0);
            // 9.
            exitCode = QnUi::Window::MessageLoop(&mainDlg);
        } else {
            WriteDebugLog(L"主窗口创建失败: %s", error.c_str());
            exitCode = -1;
        }
    }
    // 10.
    context.mainWindow = nullptr;
    OleUninitialize();
    return exitCode;
}
