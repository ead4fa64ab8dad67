// Starts, watches and stops the dialer "SpeedUpQn.exe" and turns its ends into display
// resets and the VPN cleanup. The main window owns one for its life and forwards its
// operations here: `StartDialer`, `StopDialer`, `ReconnectWithLine`, `speedState`,
// `dialerProcess`; `WatchDialer` runs on one thread per successful start.
//
// Unlike a bare handle and flag shared between threads, the state here is guarded: starts
// are serialised and refused while a dialer runs or a stop is under way, so overlapping
// heartbeats or a client's connect never start a second dialer; the waits are bounded.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/UniqueHandle.h"
#include "plugin/core/dialer/IDialerHost.h"
#include "plugin/netmaint/RemoteAccess.h"

class DialerControl {
public:
    // How long a stop waits for the dialer to leave on its own after the disconnect event,
    // and how long a reconnect waits for the end of the stop, before going on.
    static constexpr DWORD DisconnectWaitMs = 10000;
    // How long a terminated dialer is given to be gone.
    static constexpr DWORD TerminateWaitMs = 5000;
    // The watcher's look-again period after exit code 1000.
    static constexpr DWORD WatchRetryMs = 5000;
    // How long the destructor waits for each watcher (one may be in the profile walk's retries).
    static constexpr DWORD WatcherEndWaitMs = 15000;

    // Creates (and keeps open for its life) the disconnect event and the end-of-disconnect
    // event, so that neither signal is lost when the other side has not opened it yet.
    DialerControl(IDialerHost& host, IRemoteAccess& remoteAccess);
    // Ends the watchers (the dialer itself keeps running, as the main window leaves it).
    ~DialerControl();
    DialerControl(const DialerControl&) = delete;
    DialerControl& operator=(const DialerControl&) = delete;

    // Any thread. No result; a refused or failed start is logged (a failure also shows the
    // error box, one at a time).
    void StartDialer();
    // A worker thread (it waits for the dialer's end, at most DisconnectWaitMs, then ends it).
    void StopDialer();
    // A worker thread: stop, wait for the end of the stop, start on the current line.
    void ReconnectWithLine();

    // 0 not accelerated, 2 accelerated. The status display sets it when the dialer reports.
    int speedState() const { return speedState_.load(); }
    void SetSpeedState(int state) { speedState_.store(state); }
    // The dialer started last (null before the first start); owned here: duplicate it to keep it.
    HANDLE dialerProcess() const;
    // The dialer started last is still running (asked of its process handle).
    bool IsDialerRunning() const;

    // Thread procedures for the program's own threads, given a DialerControl*.
    static DWORD WINAPI StopDialerThread(void* control);
    static DWORD WINAPI ReconnectWithLineThread(void* control);

private:
    struct WatchStart {
        DialerControl* control;
        unsigned generation;
    };
    static DWORD WINAPI WatchDialer(void* start);
    void Watch(unsigned generation);
    // A duplicate of the current dialer handle and its generation (0: none).
    UniqueHandle CurrentDialer(unsigned* generation) const;
    bool WaitForEnd(HANDLE process, DWORD timeoutMs) const;
    void ShowStartFailure(const std::wstring& commandLine, DWORD error);
    void PruneFinishedWatchers();

    IDialerHost& host_;
    IRemoteAccess& remoteAccess_;
    UniqueHandle disconnectEvent_;
    UniqueHandle endDisconnectEvent_;
    UniqueHandle shutdown_;  // manual-reset: the watchers end

    mutable std::mutex mutex_;  // guards the members below
    UniqueHandle dialerProcess_;
    DWORD dialerProcessId_ = 0;
    unsigned generation_ = 0;  // counts successful starts
    bool starting_ = false;
    bool stopping_ = false;
    std::vector<UniqueHandle> watchers_;

    std::mutex stopMutex_;  // one stop at a time
    std::atomic<int> speedState_{0};
    std::atomic<bool> errorBoxOpen_{false};
};
