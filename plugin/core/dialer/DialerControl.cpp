#include "plugin/core/dialer/DialerControl.h"

#include <atomic>
#include <functional>
#include <mutex>

#include "common/HiddenProcess.h"
#include "common/UniqueHandle.h"
#include "plugin/core/dialer/DialerContract.h"
#include "plugin/core/dialer/ErrorBox.h"
#include "plugin/netmaint/VpnCleanup.h"
#include "plugin/log/DebugLog.h"

// What the owner's thread and the workers share; a worker keeps it alive for as long as it runs.
struct DialerControl::State {
    explicit State(IRemoteAccess& access) : remoteAccess(access) {}

    IRemoteAccess& remoteAccess;  // the process's remote access (or a test's), not the owner's
    UniqueHandle disconnectEvent{CreateEventW(nullptr, FALSE, FALSE, DisconnectEventName)};
    UniqueHandle endDisconnectEvent{CreateEventW(nullptr, FALSE, FALSE, EndDisconnectEventName)};

    mutable std::mutex mutex;  // guards the members below
    UniqueHandle dialerProcess;
    DWORD dialerProcessId = 0;
    unsigned generation = 0;  // counts successful starts
    bool starting = false;
    bool stopping = false;

    std::mutex stopMutex;  // one stop at a time
    std::atomic<int> speedState{0};

    // A duplicate of the current dialer handle, its id and its generation (0: none).
    UniqueHandle CurrentDialer(unsigned* currentGeneration, DWORD* processId = nullptr) const {
        std::lock_guard lock(mutex);
        if (currentGeneration) *currentGeneration = dialerProcess ? generation : 0;
        if (processId) *processId = dialerProcessId;
        UniqueHandle copy;
        if (dialerProcess) {
            DuplicateHandle(GetCurrentProcess(), dialerProcess.Get(), GetCurrentProcess(), copy.Put(), 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        }
        return copy;
    }
};

struct DialerControl::WatchRecord {
    Worker<DialerNotice> worker{L"加速器监视线程", WorkerJoinMs, LogWorkerEscape};
    bool ended = false;  // its last notice has arrived
};

namespace {

using Notify = std::function<void(DialerNotice)>;

enum class EndWait { Ended, TimedOut, Abandoned };

// Waits for `process` within `timeoutMs`; a set `stop` (the owner going) abandons the wait.
EndWait WaitForEnd(HANDLE process, DWORD timeoutMs, HANDLE stop) {
    HANDLE waits[] = {process, stop};
    const DWORD woke = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeoutMs);
    if (woke == WAIT_OBJECT_0) return EndWait::Ended;
    return woke == WAIT_OBJECT_0 + 1 ? EndWait::Abandoned : EndWait::TimedOut;
}

void Terminate(HANDLE process, HANDLE stop) {
    TerminateProcess(process, 0);
    WaitForEnd(process, DialerControl::TerminateWaitMs, stop);
}

// The stop itself, on whichever thread waits for it. False when the owner went meanwhile:
// the dialer is then left as it is, as the plug-in's end leaves it.
bool StopIn(DialerControl::State& state, HANDLE stop, const Notify& notify) {
    std::lock_guard stopLock(state.stopMutex);
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
    }
    auto endStopping = [&state] {
        std::lock_guard lock(state.mutex);
        state.stopping = false;
    };
    notify({DialerNotice::Kind::HideStopButton, {}});
    unsigned generation = 0;
    DWORD processId = 0;
    UniqueHandle process = state.CurrentDialer(&generation, &processId);
    const bool running = process && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
    bool reset = false;
    bool endedOnRequest = false;
    if (state.speedState.load() != 0) {
        SetEvent(state.disconnectEvent.Get());
        WriteDebugLog(L"设置事件 断开连接...");
        const EndWait end = running ? WaitForEnd(process.Get(), DialerControl::DisconnectWaitMs, stop) : EndWait::Ended;
        if (end == EndWait::Abandoned) {
            endStopping();
            return false;
        }
        if (end == EndWait::TimedOut) {
            WriteDebugLog(L"拨号程序未响应断开请求 termiproces %d", static_cast<int>(processId));
            Terminate(process.Get(), stop);
        } else {
            endedOnRequest = true;
        }
        // Nobody took the request (no dialer, or one that ignored it): it must not end the next one.
        ResetEvent(state.disconnectEvent.Get());
        state.speedState.store(0);
        reset = true;
    } else if (running) {
        WriteDebugLog(L"termiproces %d", static_cast<int>(processId));
        Terminate(process.Get(), stop);
        state.speedState.store(0);
        reset = true;
    }
    if (reset) {
        notify({DialerNotice::Kind::ResetDisplay, {}});
        if (endedOnRequest) WriteDebugLog(L"正常结束");
    }
    endStopping();
    SetEvent(state.endDisconnectEvent.Get());
    return true;
}

// A watch of the dialer of `generation` until it ends (its end handled once), a newer start
// takes over or the owner goes. Its last word is always one notice, so the owner knows it ended.
void Watch(DialerControl::State& state, unsigned generation, const WorkerStop& stop, const Notify& notify) {
    for (;;) {
        unsigned current = 0;
        UniqueHandle process = state.CurrentDialer(&current);
        // A newer start has a watcher of its own.
        if (!process || current != generation) break;
        if (WaitForEnd(process.Get(), INFINITE, stop.Event()) != EndWait::Ended) return;
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(process.Get(), &exitCode) || exitCode == DialerExitKeepWatching) {
            if (stop.WaitFor(DialerControl::WatchRetryMs)) return;
            // Look again; a dialer started meanwhile is then its own watcher's.
            state.CurrentDialer(&current);
            if (current != generation) break;
            continue;
        }
        if (const wchar_t* text = DialerExitLogText(exitCode)) WriteDebugLog(L"%s", text);
        state.speedState.store(0);
        notify({DialerNotice::Kind::ResetDisplay, {}});
        CleanupVpnConnections(state.remoteAccess);
        return;
    }
    notify({DialerNotice::Kind::WatchEnded, {}});
}

}  // namespace

DialerControl::DialerControl(IDialerHost& host, IRemoteAccess& remoteAccess, UiPoster poster)
    : host_(host), poster_(std::move(poster)), state_(std::make_shared<State>(remoteAccess)) {}

DialerControl::~DialerControl() {
    // Every worker is asked at once, then each is joined within its bound.
    operation_.RequestStop();
    for (auto& watcher : watchers_) watcher->worker.RequestStop();
}

HANDLE DialerControl::dialerProcess() const {
    std::lock_guard lock(state_->mutex);
    return state_->dialerProcess.Get();
}

bool DialerControl::IsDialerRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->dialerProcess && WaitForSingleObject(state_->dialerProcess.Get(), 0) == WAIT_TIMEOUT;
}

int DialerControl::speedState() const { return state_->speedState.load(); }
void DialerControl::SetSpeedState(int state) { state_->speedState.store(state); }

void DialerControl::StartDialer() {
    host_.ResetHeartbeatTimer();
    if (!host_.AccountHasTime()) return;
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        if (state.starting || state.stopping) {
            WriteDebugLog(L"拨号程序正在%s, 本次启动取消", state.starting ? L"启动" : L"停止");
            return;
        }
        if (state.dialerProcess && WaitForSingleObject(state.dialerProcess.Get(), 0) == WAIT_TIMEOUT) {
            WriteDebugLog(L"拨号程序已在运行 %d, 本次启动取消", static_cast<int>(state.dialerProcessId));
            return;
        }
        state.starting = true;
    }
    host_.ShowConnectingLook();

    const std::wstring folder = host_.ProgramFolder();
    const std::wstring commandLine = DialerCommandLine(folder, GetCurrentProcessId(), host_.CurrentLine());
    // A disconnect request left over from a dialer that never took it must not end this one.
    ResetEvent(state.disconnectEvent.Get());
    HiddenProcess dialer = commandLine.size() < DialerCommandLineLimit
                               ? HiddenProcess::Start({commandLine, nullptr, folder.c_str()})
                               : HiddenProcess::Refused(ERROR_FILENAME_EXCED_RANGE);
    if (!dialer.Started()) {
        {
            std::lock_guard lock(state.mutex);
            state.starting = false;
        }
        ShowStartFailure(commandLine, dialer.StartError());
        return;
    }
    unsigned generation = 0;
    {
        std::lock_guard lock(state.mutex);
        state.dialerProcessId = dialer.ProcessId();
        state.dialerProcess = dialer.TakeProcess();
        generation = ++state.generation;
        state.starting = false;
    }
    StartWatcher(generation);
}

void DialerControl::StartWatcher(unsigned generation) {
    // A watch whose last notice has not arrived may still have it queued: it stays.
    std::erase_if(watchers_, [](const std::unique_ptr<WatchRecord>& w) { return w->ended && !w->worker.Running(); });
    auto record = std::make_unique<WatchRecord>();
    WatchRecord* self = record.get();
    const bool started = record->worker.Start(
        poster_,
        [this, self](DialerNotice notice) {
            self->ended = true;
            if (notice.kind == DialerNotice::Kind::ResetDisplay) host_.ResetDisplay();
        },
        [state = state_, generation](Worker<DialerNotice>::Context& context) {
            Watch(*state, generation, context.Stop(), [&context](DialerNotice n) { context.Deliver(std::move(n)); });
        });
    if (started) watchers_.push_back(std::move(record));
}

void DialerControl::ShowStartFailure(const std::wstring& commandLine, DWORD error) {
    WriteDebugLog(L"启动vpn服务失败 %s ", commandLine.c_str());
    // One box at a time: a second failure while the first box is open (its loop runs this
    // thread's messages) is only logged.
    if (errorBoxOpen_) return;
    errorBoxOpen_ = true;
    host_.ShowMessageBox(ErrorBoxText(L"启动vpn服务失败", error), ErrorBoxCaption);
    errorBoxOpen_ = false;
}

void DialerControl::OnNotice(const DialerNotice& notice) {
    switch (notice.kind) {
    case DialerNotice::Kind::HideStopButton:
        host_.HideStopButton();
        break;
    case DialerNotice::Kind::VpnInfoText:
        host_.SetVpnInfoText(notice.text);
        break;
    case DialerNotice::Kind::ResetDisplay:
        host_.ResetDisplay();
        break;
    case DialerNotice::Kind::StopEnded:
    case DialerNotice::Kind::WatchEnded:
        break;
    }
}

void DialerControl::StopDialer() {
    StopIn(*state_, nullptr, [this](DialerNotice notice) { OnNotice(notice); });
}

void DialerControl::StopDialerOnWorker() {
    if (running_ != Operation::None) {
        // A reconnect under way would start again: the stop asked for now comes after it.
        if (running_ == Operation::Reconnect || pending_ != Operation::None) pending_ = Operation::Stop;
        return;
    }
    RunOperation(Operation::Stop);
}

void DialerControl::ReconnectWithLine() {
    if (running_ != Operation::None) {
        // The one under way is followed by one reconnect, which reads the line asked for last.
        pending_ = Operation::Reconnect;
        return;
    }
    RunOperation(Operation::Reconnect);
}

bool DialerControl::OperationUnderWay() const { return running_ != Operation::None || pending_ != Operation::None; }

void DialerControl::RunOperation(Operation operation) {
    const bool reconnect = operation == Operation::Reconnect;
    const bool started = operation_.Start(
        poster_,
        [this](DialerNotice notice) {
            if (notice.kind != DialerNotice::Kind::StopEnded) {
                OnNotice(notice);
                return;
            }
            // Until the start is done this operation counts as under way: the error box's loop
            // may bring further requests, which then queue behind it.
            if (notice.startAfter) StartDialer();
            running_ = Operation::None;
            const Operation next = pending_;
            pending_ = Operation::None;
            if (next != Operation::None) RunOperation(next);
        },
        [state = state_, reconnect](Worker<DialerNotice>::Context& context) {
            const Notify notify = [&context](DialerNotice n) { context.Deliver(std::move(n)); };
            if (reconnect) notify({DialerNotice::Kind::VpnInfoText, L"正在清理连接.."});
            if (!StopIn(*state, context.Stop().Event(), notify)) return;
            if (reconnect) {
                // The stop above ends with this event set; the wait is bounded all the same.
                UniqueHandle endOfStop(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, EndDisconnectEventName));
                if (endOfStop && WaitForEnd(endOfStop.Get(), DisconnectWaitMs, context.Stop().Event()) == EndWait::Abandoned)
                    return;
            }
            notify({DialerNotice::Kind::StopEnded, {}, reconnect});
        });
    running_ = started ? operation : Operation::None;
    if (!started) WriteDebugLog(L"拨号程序停止线程未能启动");
}
