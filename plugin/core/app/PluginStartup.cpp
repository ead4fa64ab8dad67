#include "plugin/core/app/PluginStartup.h"


#include "common/ScopedInit.h"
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

namespace {

// Before anything else of the program; the kit with the program's own resources and elements.
std::shared_ptr<QnUi::Resources> PrepareKit(HINSTANCE instance, std::wstring& error) {
    InitHttpTransfer();
    RegisterPluginControls();
    RegisterPluginNamedIds();
    std::shared_ptr<QnUi::Resources> resources = LoadPluginResources(instance, &error);
    if (!resources) WriteDebugLog(L"界面资源加载失败: %s", error.c_str());
    return resources;
}

// The hidden main window; its whole initialisation runs inside WM_INITDIALOG, then the
// message loop until the exit. The loop's result, or -1 without a window (logged with
// `error`, the resources' own when they are missing).
int RunMainWindow(std::shared_ptr<QnUi::Resources> resources, AppContext& context, const MainDlgOptions& options,
                  std::wstring& error) {
    CMainDlg_SW mainDlg(resources, context, options);
    if (!resources || !mainDlg.CreateMainWindow(&error)) {
        WriteDebugLog(L"主窗口创建失败: %s", error.c_str());
        return -1;
    }
    SendMessageW(mainDlg.GetHWND(), WM_INITDIALOG, 0, 0);
    return QnUi::Window::MessageLoop(&mainDlg);
}

void ReadCommandLine(const std::wstring& commandLine, AppContext& context) {
    const CommandLineValues values = ParseCommandLine(WideToAnsi(commandLine));
    context.clientTitle = values.clientTitle;
    context.userId = values.userId;
    TheRequestIdentity().userId = values.userId;
}

// The program works from "..\turboPlug" beside its own folder.
void EnterWorkingFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    SetCurrentDirectoryW(WorkingFolderFor(path).c_str());
}

}  // namespace

int RunPlugin(HINSTANCE instance, const std::wstring& commandLine, StartupOptions options) {
    // One instance; the handle is held until the process ends.
    UniqueHandle instanceMutex(CreateMutexW(nullptr, TRUE, PluginInstanceMutexName));
    if (instanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) return 1;

    AppContext& context = TheAppContext();
    ReadCommandLine(commandLine, context);
    context.clientWindow = FindClientWindow(context.clientTitle);  // once

    // The only start-up step whose failure ends the program.
    if (!OpenMessageFilter(options.filterLibrary, options.filterOperation)) return -1;

    const ScopedOle ole;  // ends after the main window, when this function returns
    EnterWorkingFolder();
    std::wstring error;
    std::shared_ptr<QnUi::Resources> resources = PrepareKit(instance, error);
    const int exitCode = RunMainWindow(std::move(resources), context, options.mainDlg, error);
    context.mainWindow = nullptr;
    return exitCode;
}
