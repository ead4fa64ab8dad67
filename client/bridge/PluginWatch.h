// The plug-in the agent started, watched while it runs. The plug-in supervises the dialer it
// starts; when the plug-in ends without the agent asking (killed, crashed), that dialer would
// carry traffic with nobody watching it until the next start. The watch then does what the
// plug-in does to stop it: it sets the dialer's disconnect event, waits a bounded time for the
// dialer to end, and ends it if it does not.
#pragma once

#include <windows.h>

#include "common/Worker.h"

// As the plug-in: how long the dialer may take to disconnect.
inline constexpr DWORD OrphanDialerDisconnectWaitMs = 10000;
// ... and how long an ended dialer may take to go.
inline constexpr DWORD OrphanDialerExitWaitMs = 5000;

class PluginWatch {
public:
    // Watches `plugin` (the handle is duplicated); a watch already running is stopped first.
    void Watch(HANDLE plugin);
    // The agent ends the plug-in itself: its end is no orphan. Waits (bounded) for the watch.
    void Stop() { worker_.Stop(); }

private:
    Worker<> worker_{L"plug-in watch", OrphanDialerDisconnectWaitMs + OrphanDialerExitWaitMs};
};

// The disconnect as the plug-in makes it, for a dialer left without its plug-in: true when a
// dialer was running and has ended (on the request, or ended after the wait).
bool DisconnectOrphanedDialer(DWORD waitMs = OrphanDialerDisconnectWaitMs);
