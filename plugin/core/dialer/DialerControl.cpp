#include "plugin/core/dialer/DialerControl.h"

#include "common/SentMessageWait.h"
#include "plugin/core/dialer/DialerContract.h"
#include "plugin/core/dialer/ErrorBox.h"
#include "plugin/netmaint/VpnCleanup.h"
#include "plugin/log/DebugLog.h"

namespace {

UniqueHandle CreateNamedAutoEvent(const wchar_t* name) {
    return UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, name));
}

}  // namespace

DialerControl::DialerControl(IDialerHost& host, IRemoteAccess& remoteAccess)
    : host_(host),
      remoteAccess_(remoteAccess),
      disconnectEvent_(CreateNamedAutoEvent(DisconnectEventName)),
      endDisconnectEvent_(CreateNamedAutoEvent(EndDisconnectEventName)),
      shutdown_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

DialerControl::~DialerControl() {
    SetEvent(shutdown_.Get());
    std::vector<UniqueHandle> watchers;
    {
        std::lock_guard lock(mutex_);
        watchers.swap(watchers_);
    }
    // A watcher may be sending the display reset to this very thread's window.
    for (const UniqueHandle& watcher : watchers) WaitHandlingSentMessages(watcher.Get(), WatcherEndWaitMs);
}

HANDLE DialerControl::dialerProcess() const {
    std::lock_guard lock(mutex_);
    return dialerProcess_.Get();
}

bool DialerControl::IsDialerRunning() const {
    std::lock_guard lock(mutex_);
    return dialerProcess_ && WaitForSingleObject(dialerProcess_.Get(), 0) == WAIT_TIMEOUT;
}

UniqueHandle DialerControl::CurrentDialer(unsigned* generation) const {
    std::lock_guard lock(mutex_);
    if (generation) *generation = dialerProcess_ ? generation_ : 0;
    UniqueHandle copy;
    if (dialerProcess_) {
        DuplicateHandle(GetCurrentProcess(), dialerProcess_.Get(), GetCurrentProcess(), copy.Put(), 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    return copy;
}

bool DialerControl::WaitForEnd(HANDLE process, DWORD timeoutMs) const {
    return WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
}

void DialerControl::PruneFinishedWatchers() {
    // Called with mutex_ held.
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        if (WaitForSingleObject(it->Get(), 0) == WAIT_OBJECT_0) it = watchers_.erase(it);
        else ++it;
    }
}

void DialerControl::StartDialer() {
    host_.ResetHeartbeatTimer();
    if (!host_.AccountHasTime()) return;
    {
        std::lock_guard lock(mutex_);
        if (starting_ || stopping_) {
            WriteDebugLog(L"拨号程序正在%s, 本次启动取消", starting_ ? L"启动" : L"停止");
            return;
        }
        if (dialerProcess_ && WaitForSingleObject(dialerProcess_.Get(), 0) == WAIT_TIMEOUT) {
            WriteDebugLog(L"拨号程序已在运行 %d, 本次启动取消", static_cast<int>(dialerProcessId_));
            return;
        }
        starting_ = true;
    }
    host_.ShowConnectingLook();

    const std::wstring folder = host_.ProgramFolder();
    const std::wstring commandLine = DialerCommandLine(folder, GetCurrentProcessId(), host_.CurrentLine());
    std::wstring buffer = commandLine;
    buffer.resize(DialerCommandLineLimit, L'\0');  // the command line must be writable
    buffer.back() = L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    // A disconnect request left over from a dialer that never took it must not end this one.
    ResetEvent(disconnectEvent_.Get());
    const bool started = commandLine.size() < DialerCommandLineLimit &&
                         CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                        &startup, &info);
    const DWORD error = started ? 0 : (commandLine.size() < DialerCommandLineLimit ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
    if (!started) {
        {
            std::lock_guard lock(mutex_);
            starting_ = false;
        }
        ShowStartFailure(commandLine, error);
        return;
    }
    UniqueHandle thread(info.hThread);
    std::lock_guard lock(mutex_);
    dialerProcess_.Reset(info.hProcess);
    dialerProcessId_ = info.dwProcessId;
    ++generation_;
    PruneFinishedWatchers();
    auto* watchStart = new WatchStart{this, generation_};
    UniqueHandle watcher(CreateThread(nullptr, 0, WatchDialer, watchStart, 0, nullptr));
    if (watcher) watchers_.push_back(std::move(watcher));
    else delete watchStart;
    starting_ = false;
}

void DialerControl::ShowStartFailure(const std::wstring& commandLine, DWORD error) {
    WriteDebugLog(L"启动vpn服务失败 %s ", commandLine.c_str());
    // One box at a time: a second failure while the first box is open is only logged.
    if (errorBoxOpen_.exchange(true)) return;
    host_.ShowMessageBox(ErrorBoxText(L"启动vpn服务失败", error), ErrorBoxCaption);
    errorBoxOpen_.store(false);
}

void DialerControl::StopDialer() {
    std::lock_guard stopLock(stopMutex_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    host_.HideStopButton();
    unsigned generation = 0;
    UniqueHandle process = CurrentDialer(&generation);
    DWORD processId = 0;
    {
        std::lock_guard lock(mutex_);
        processId = dialerProcessId_;
    }
    const bool running = process && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
    bool reset = false;
    bool endedOnRequest = false;
    if (speedState_.load() != 0) {
        SetEvent(disconnectEvent_.Get());
        WriteDebugLog(L"设置事件 断开连接...");
        if (running && !WaitForEnd(process.Get(), DisconnectWaitMs)) {
            WriteDebugLog(L"拨号程序未响应断开请求 termiproces %d", static_cast<int>(processId));
            TerminateProcess(process.Get(), 0);
            WaitForEnd(process.Get(), TerminateWaitMs);
        } else {
            endedOnRequest = true;
        }
        // Nobody took the request (no dialer, or one that ignored it): it must not end the next one.
        ResetEvent(disconnectEvent_.Get());
        speedState_.store(0);
        reset = true;
    } else if (running) {
        WriteDebugLog(L"termiproces %d", static_cast<int>(processId));
        TerminateProcess(process.Get(), 0);
        WaitForEnd(process.Get(), TerminateWaitMs);
        speedState_.store(0);
        reset = true;
    }
    if (reset) {
        host_.ResetDisplay();
        if (endedOnRequest) WriteDebugLog(L"正常结束");
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    SetEvent(endDisconnectEvent_.Get());
}

void DialerControl::ReconnectWithLine() {
    host_.SetVpnInfoText(L"正在清理连接..");
    StopDialer();
    // The stop above ends with this event set; the wait is bounded all the same.
    UniqueHandle endOfStop(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, EndDisconnectEventName));
    if (endOfStop) WaitForSingleObject(endOfStop.Get(), DisconnectWaitMs);
    StartDialer();
}

DWORD WINAPI DialerControl::StopDialerThread(void* control) {
    static_cast<DialerControl*>(control)->StopDialer();
    return 0;
}

DWORD WINAPI DialerControl::ReconnectWithLineThread(void* control) {
    static_cast<DialerControl*>(control)->ReconnectWithLine();
    return 0;
}

DWORD WINAPI DialerControl::WatchDialer(void* start) {
    const WatchStart watchStart = *static_cast<WatchStart*>(start);
    delete static_cast<WatchStart*>(start);
    watchStart.control->Watch(watchStart.generation);
    return 0;
}

void DialerControl::Watch(unsigned generation) {
    for (;;) {
        unsigned current = 0;
        UniqueHandle process = CurrentDialer(&current);
        // A newer start has a watcher of its own.
        if (!process || current != generation) return;
        HANDLE waits[] = {process.Get(), shutdown_.Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(process.Get(), &exitCode) || exitCode == DialerExitKeepWatching) {
            if (WaitForSingleObject(shutdown_.Get(), WatchRetryMs) == WAIT_OBJECT_0) return;
            // Look again; a dialer started meanwhile is then its own watcher's.
            CurrentDialer(&current);
            if (current != generation) return;
            continue;
        }
        if (const wchar_t* text = DialerExitLogText(exitCode)) WriteDebugLog(L"%s", text);
        speedState_.store(0);
        host_.ResetDisplay();
        CleanupVpnConnections(remoteAccess_);
        return;
    }
}
