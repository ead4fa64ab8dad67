/*
 * Starts, stops and redirects acceleration in one of two modes and builds the address of the
 * client's page. SetMode chooses the mode and must have bound the bridge library before SDK
 * operations can succeed; unbound, they fail or do nothing. In SDK mode a login leads to
 * StartGame, and later reports arrive through the process-wide report context. In plug-in mode a
 * hidden process is launched with a command line and then receives window messages. The channel
 * and the page address are worked out on demand and cached.
 */
#include "client/bridge/SpeedAgent.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "BuildSettings.h"
#include "client/ClientFolder.h"
#include "client/VerIni.h"
#include "client/bridge/SpeedReport.h"
#include "common/DebugLog.h"
#include "common/Contract.h"
#include "common/HiddenProcess.h"
#include "common/ProcessUtils.h"
#include "common/TextConvert.h"

namespace {

// Counts the terminator, so a command line of at most 259 characters is accepted.
constexpr size_t CommandLineChars = 260;
constexpr size_t PageUrlBytes = 256;
const char PageName[] = "newClientIndex.html";

// Ends the first process of this name and waits (bounded) until it is gone, so a new
// plug-in never meets the old one's single-instance mutex. Failures are ignored.
void EndFirstProcess(const wchar_t* name) {
    PROCESSENTRY32W entry{};
    if (!FindProcessByName(name, &entry)) return;
    // SYNCHRONIZE is needed for the wait below, PROCESS_TERMINATE for the ending itself.
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!process) return;
    if (TerminateProcess(process.Get(), 0)) WaitForSingleObject(process.Get(), ProcessExitWaitMs);
}

// FILETIME counts 100-nanosecond steps from 1601, so the offset to 1970 is taken off and 10000
// steps make one millisecond. For example, 116444736010000000 gives 1000.
long long MillisecondsSince1970() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return static_cast<long long>((t.QuadPart - 116444736000000000ULL) / 10000ULL);
}

}  // namespace

int RegionForLine(int line) { return line == 5 ? 18 : line + 1; }

// Null is refused, but an empty id passes because the loop never runs. The bytes are read as
// unsigned, since with a signed char the bytes of Chinese text would be negative and fail the 0x20
// test.
bool IsAcceptableUserId(const char* userId) {
    if (!userId) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(userId); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F || *p == '"' || *p == '\'') return false;
    return true;
}

std::wstring BuildPageUrl(const std::string& base, const std::string& pageName, const std::string& channel,
                          const std::string& position, long long milliseconds) {
    char buffer[PageUrlBytes];
    // snprintf cuts and terminates an address that is too long. The time stands last, so it is the
    // first part lost.
    snprintf(buffer, sizeof(buffer), "%s%s?channel=%s&pos=%s&tm=%" PRId64, base.c_str(), pageName.c_str(),
             channel.c_str(), position.c_str(), static_cast<int64_t>(milliseconds));
    return AnsiToWide(buffer);
}

SpeedAgent::SpeedAgent(IIPCInterface& window, std::wstring startArgument, std::wstring clientFolder,
                       NetworkSource network)
    : window_(window),
      startArgument_(std::move(startArgument)),
      folder_(clientFolder.empty() ? GetClientFolderW() : std::move(clientFolder)),
      network_(std::move(network)) {}

SpeedAgent::~SpeedAgent() {
    SpeedReportContext& report = ProcessSpeedReportContext();
    HWND mine = window_.GetWindowHandle();
    // Clears the window only if it is still this agent's, so a binding made since by another agent
    // survives. On a mismatch only the local variable changes. The window is asked for its handle
    // here, which is one reason it must outlive the agent.
    report.window.compare_exchange_strong(mine, nullptr);
}

// The library is loaded on the first switch to SDK mode and kept across later switches. If loading
// fails, the mode stays SDK with bound_ false, and the next call with SDK mode tries again.
void SpeedAgent::SetMode(int mode) {
    // 1 is SDK mode; every other value is plug-in mode, for every operation alike.
    mode_ = mode == SdkMode ? SdkMode : PluginMode;
    if (mode_ != SdkMode || bound_) return;
    std::wstring path = folder_ + SdkBridgeLibraryNameW;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        DebugLog(L"[CLoginWnd] LoadLibrary %s failed: %lu \n", path.c_str(), GetLastError());
        return;
    }
    auto init = reinterpret_cast<PaceKitInitFunc>(reinterpret_cast<void*>(GetProcAddress(module, PACEKIT_INIT_NAME)));
    if (!init) {
        DebugLog(L"[CLoginWnd] %s has no PaceKitInit \n", path.c_str());
        FreeLibrary(module);
        return;
    }
    bridge_ = module;
    // Starting from an empty table leaves entries that init does not fill null, which is what the
    // checks before each bridge call look for.
    functions_ = PaceKitFunctions{};
    functions_.size = sizeof(PaceKitFunctions);
    init(&functions_);
    bound_ = true;
    SpeedReportContext& report = ProcessSpeedReportContext();
    // Report code 21 restarts the session through this pointer; while it is null, such a report
    // ends in SdkRetryFailed.
    report.restart.store(functions_.SdkStart);
    report.window.store(window_.GetWindowHandle());
}

void SpeedAgent::Start(const char* userId) {
    if (mode_ == SdkMode)
        StartSdk();
    else
        StartPlugin(userId);
}

void SpeedAgent::StartSdk() {
    QUELLAN_UTIL::NetworkInfo info;
    // The result is not tested: without network data the login still runs, with whatever address
    // info holds.
    if (network_) network_(info);
    bool loggedIn = false;
    if (bound_ && functions_.SdkLogin) {
        int32_t seconds = 0;
        loggedIn = functions_.SdkLogin(info.mac.c_str(), &seconds);
        if (loggedIn) {
            // The login gives the time left in seconds, and the log shows the local date on which
            // it runs out: 86400 seconds logged on 1 May normally shows 2 May.
            time_t until = time(nullptr) + seconds;
            struct tm local{};
            localtime_s(&local, &until);
            wchar_t date[32];
            swprintf(date, 32, L"%04u-%02u-%02u", static_cast<unsigned>(local.tm_year + 1900),
                     static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday));
            DebugLog(L"LeftTime: %s", date);
        }
    }
    if (!loggedIn) {
        DebugLog("[CLoginWnd] 启动vpn服务失败 \n");
        return;
    }
    DebugLog("[CLoginWnd] 启动vpn服务成功 \n");
    StartGame(1, 1);
}

// Used by StartSdk and by ChangeLine. All three bridge functions are checked up front, so a
// missing one returns false before the running session is touched.
bool SpeedAgent::StartGame(int game, int region) {
    if (!bound_ || !functions_.SdkStop || !functions_.SdkSelectGame || !functions_.SdkStart) return false;
    // Stored again at each start, so reports go to the window of the agent that started last.
    ProcessSpeedReportContext().window.store(window_.GetWindowHandle());
    // The stop comes before the selection, so when a later step fails the earlier session has
    // already been told to stop.
    functions_.SdkStop(true);
    // Only the low byte of the result counts: 0x100 is a failure, 0x101 a success.
    if ((functions_.SdkSelectGame(game, region) & 0xFF) == 0) {
        DebugLog(L"[CWechatLoginWnd] 游戏 线路 设置失败\n");
        return false;
    }
    DebugLog(L"[CWechatLoginWnd] 启动加速 => 游戏ID[%d] ,区域ID[%d] \n", game, region);
    // The context is the process-wide record and not this agent, so a late report never reaches a
    // destroyed object.
    if (!functions_.SdkStart(&SpeedAgentReport, &ProcessSpeedReportContext())) {
        DebugLog(L"[CWechatLoginWnd] 启动加速失败\n");
        return false;
    }
    return true;
}

void SpeedAgent::StartPlugin(const char* userId) {
    // A blank or a quote would put other tokens on the plug-in's command line.
    if (userId && !IsAcceptableUserId(userId)) {
        DebugLog("[CLoginWnd] 启动vpn服务失败 %d", static_cast<int>(ERROR_INVALID_PARAMETER));
        return;
    }
    window_.SetPluginWindow(nullptr);
    pluginWatch_.Stop();  // the old copies end on our request
    EndFirstProcess(PluginExeNameW);
    EndFirstProcess(DialerExeNameW);

    wchar_t commandLine[CommandLineChars];
    int n;
    // The flag remembers which form was used, because StopPlugin sends PM_VIP_STOP only after a
    // start with a user id.
    if (userId) {
        n = _snwprintf(commandLine, CommandLineChars, L"wndname:%s uid:%s", ClientWindowTitleW, AnsiToWide(userId).c_str());
        userIdStart_ = true;
    } else {
        n = _snwprintf(commandLine, CommandLineChars, L"wndname:%s", ClientWindowTitleW);
        userIdStart_ = false;
    }
    // _snwprintf returns a negative number when the text is cut, and exactly 260 when it fits
    // without room for the terminator. Both are refused before anything is launched.
    if (n < 0 || static_cast<size_t>(n) >= CommandLineChars) {
        // Cut short, the last token would name another user.
        DebugLog("[CLoginWnd] 启动vpn服务失败 %d", static_cast<int>(ERROR_INSUFFICIENT_BUFFER));
        return;
    }
    std::wstring application = folder_ + PluginExeNameW;
    // The handles are closed at once; the success line still carries the last error code.
    HiddenProcess plugin = HiddenProcess::Start({commandLine, application.c_str(), folder_.c_str()});
    if (plugin.Started()) {
        DebugLog("[CLoginWnd] 启动vpn服务成功 %d", static_cast<int>(GetLastError()));
        pluginWatch_.Watch(plugin.Process());
    } else {
        DebugLog("[CLoginWnd] 启动vpn服务失败 %d", static_cast<int>(plugin.StartError()));
    }
}

void SpeedAgent::Stop() {
    if (mode_ == SdkMode) {
        if (bound_ && functions_.SdkStop) functions_.SdkStop(true);
        return;
    }
    StopPlugin();
}

// The order matters: the watch ends first so the exit is not taken for an unexpected one, the
// messages go out while the plug-in's window is still set, and only then are the processes ended
// by force.
void SpeedAgent::StopPlugin() {
    pluginWatch_.Stop();  // its end is on our request
    if (userIdStart_) {
        window_.SendToPlugin(PM_VIP_STOP, 0);
        // Leaves the plug-in a moment to act on PM_VIP_STOP before it is told to exit.
        Sleep(100);
    }
    window_.SendToPlugin(PM_EXIT, 0);
    window_.SetPluginWindow(nullptr);
    EndFirstProcess(PluginExeNameW);
    EndFirstProcess(DialerExeNameW);
    DebugLog("[CLoginWnd] 停止vpn服务");
}

bool SpeedAgent::ChangeLine(int line) {
    if (mode_ == SdkMode) return StartGame(1, RegionForLine(line));
    window_.SendToPlugin(PM_CHANGE_LINE, static_cast<WPARAM>(line + FirstLineId));
    return true;
}

std::string SpeedAgent::GetChannel() {
    // An empty result is not remembered, so the file is read again on the next call; once a
    // channel is found, later changes to the file go unnoticed.
    if (channel_.empty()) channel_ = ReadEditionNarrow(folder_ + SettingsFileNameW);
    return channel_;
}

std::wstring SpeedAgent::GetPageUrl() {
    // The time in the address is that of the first call; later calls return the same text.
    if (!pageUrl_.empty()) return pageUrl_;
    if (pageName_.empty()) pageName_ = PageName;
    pageUrl_ = BuildPageUrl(BuildSettings::PageBaseUrl, pageName_, GetChannel(), WideToAnsi(startArgument_),
                            MillisecondsSince1970());
    return pageUrl_;
}
