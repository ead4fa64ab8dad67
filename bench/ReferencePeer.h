// The far end of the bare reference chain: a process with a UDP socket served by a worker
// thread, a window on its UI thread, and nothing else. The worker hands each state datagram
// to the window with a sent message; the window sends PM_SPEED_STATUS to the bench's window,
// the same hops the plug-in makes between the dialer and the client.
#pragma once

#include <windows.h>

// Posted by the peer to the bench window once its socket is bound: wParam = its UDP port.
inline constexpr UINT PeerReadyMessage = WM_APP + 1;
// A datagram with this type byte ends the peer.
inline constexpr unsigned char PeerQuitDatagram = 0xFF;

// Runs the peer until it is told to end; the process exit code.
int RunReferencePeer(HWND benchWindow);
