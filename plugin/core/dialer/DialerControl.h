// Starts, watches and stops the dialer "SpeedUpQn.exe" and turns its ends into display
// resets and the VPN cleanup. The plug-in's controller owns one for its life and forwards its
// operations here: `StartDialer`, `StopDialer`, `ReconnectWithLine`, `speedState`,
// `dialerProcess`.
//
// Threads: every public call and every host call happens on the owner's thread. What waits
// (a stop, the stop half of a reconnect, the watch of a running dialer) runs on a Worker whose
// body holds only the shared supervision state below, never this object or its host; what the
// body has to say to the host arrives on the owner's thread through the poster. Starts are
// refused while a dialer runs or a stop is under way, so overlapping heartbeats or a client's
// connect never start a second dialer.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Worker.h"
#include "plugin/log/DebugLog.h"
#include "plugin/core/dialer/IDialerHost.h"
#include "plugin/netmaint/RemoteAccess.h"

// What a stop, a reconnect or a watch tells the host, on the owner's thread.
struct DialerNotice {
    enum class Kind { HideStopButton, VpnInfoText, ResetDisplay, StopEnded, WatchEnded };
    Kind kind;
    std::wstring text;         // VpnInfoText
    bool startAfter = false;   // StopEnded: the reconnect's start follows
};

class DialerControl {
public:
    // How long a stop waits for the dialer to leave on its own after the disconnect event,
    // and how long a reconnect waits for the end of the stop, before going on.
    static constexpr DWORD DisconnectWaitMs = 10000;
    // How long a terminated dialer is given to be gone.
    static constexpr DWORD TerminateWaitMs = 5000;
    // The watcher's look-again period after exit code 1000.
    static constexpr DWORD WatchRetryMs = 5000;
    // How long the owner's end waits for each worker; one may be in the cleanup's retries,
    // and it is then left to end on its own with nothing of ours.
    static constexpr DWORD WorkerJoinMs = 3000;

    // Creates (and keeps open for its life) the disconnect event and the end-of-disconnect
    // event, so that neither signal is lost when the other side has not opened it yet.
    // `poster` queues work on the owner's thread.
    DialerControl(IDialerHost& host, IRemoteAccess& remoteAccess, UiPoster poster);
    // Ends the workers within their bound; the dialer itself keeps running, as the plug-in
    // leaves it.
    ~DialerControl();
    DialerControl(const DialerControl&) = delete;
    DialerControl& operator=(const DialerControl&) = delete;

    // No result; a refused or failed start is logged (a failure also shows the error box on
    // this thread, one at a time).
    void StartDialer();
    // Stops here: waits for the dialer's end, at most DisconnectWaitMs, then ends it.
    void StopDialer();
    // The same stop on a worker; a stop or reconnect under way takes this request in.
    void StopDialerOnWorker();
    // Stop on a worker, wait for the end of the stop, then start here on the current line. One
    // at a time: a reconnect asked for meanwhile runs once, after the one under way.
    void ReconnectWithLine();
    // A stop or a reconnect is under way (or queued behind one).
    bool OperationUnderWay() const;

    // 0 not accelerated, 2 accelerated. The status display sets it when the dialer reports.
    int speedState() const;
    void SetSpeedState(int state);
    // The dialer started last (null before the first start); owned here: duplicate it to keep it.
    HANDLE dialerProcess() const;
    // The dialer started last is still running (asked of its process handle).
    bool IsDialerRunning() const;

    struct State;

private:
    enum class Operation { None, Stop, Reconnect };
    void RunOperation(Operation operation);
    void OnNotice(const DialerNotice& notice);
    void ShowStartFailure(const std::wstring& commandLine, DWORD error);
    void StartWatcher(unsigned generation);

    IDialerHost& host_;
    UiPoster poster_;
    std::shared_ptr<State> state_;
    Worker<DialerNotice> operation_{L"拨号操作线程", WorkerJoinMs, LogWorkerEscape};
    Operation running_ = Operation::None;
    Operation pending_ = Operation::None;  // the one asked for meanwhile; a reconnect includes a stop
    struct WatchRecord;
    std::vector<std::unique_ptr<WatchRecord>> watchers_;  // one per start whose watch has not ended
    bool errorBoxOpen_ = false;
};
