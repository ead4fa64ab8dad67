/*
 * Relays connection states from a loopback UDP socket to the bench window, by way of a worker
 * thread and a hidden window. The worker blocks in recv and sends each state to the hidden window,
 * whose procedure passes it on from the message loop's thread. Both threads share one peer object,
 * filled in before the worker starts. When the worker stops, it closes the window, which ends the
 * loop.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "bench/ReferencePeer.h"

#include "common/UniqueHandle.h"
#include "common/Contract.h"
#include "plugin/core/udp/DialerDatagram.h"

namespace {

constexpr UINT RelayMessage = WM_APP + 2;  // worker -> UI thread: wParam = state value
constexpr DWORD SendBoundMs = 2000;        // as the plug-in bounds its sends to the client

struct Peer {
    HWND bench = nullptr;
    HWND window = nullptr;
    SOCKET socket = INVALID_SOCKET;
};
Peer peer;

LRESULT CALLBACK RelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RelayMessage) {
        DWORD_PTR result = 0;
        // An unresponsive bench window delays the relay by at most 2 seconds; that state is then
        // dropped, not retried.
        SendMessageTimeoutW(peer.bench, PM_SPEED_STATUS, wParam, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, SendBoundMs, &result);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

DWORD WINAPI Worker(void*) {
    unsigned char buffer[4096];
    for (;;) {
        const int received = recv(peer.socket, reinterpret_cast<char*>(buffer), sizeof(buffer), 0);
        if (received == SOCKET_ERROR) {
            // On a UDP socket a reset concerns an earlier datagram, so receiving can go on.
            if (WSAGetLastError() == WSAECONNRESET) continue;
            break;
        }
        if (received >= 1 && buffer[0] == PeerQuitDatagram) break;
        // The state is the third byte, hence the length check. SendMessageW blocks until the relay
        // returns, so states keep their order.
        if (received >= 3 && buffer[0] == DatagramConnectionState) SendMessageW(peer.window, RelayMessage, buffer[2], 0);
    }
    // Only the thread that owns a window may destroy it, so the worker posts the request.
    PostMessageW(peer.window, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

int RunReferencePeer(HWND benchWindow) {
    peer.bench = benchWindow;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RelayProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MarloBenchRelay";
    if (!RegisterClassW(&wc)) return 2;
    peer.window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    if (!peer.window) return 2;

    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
    peer.socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    // Port 0 lets the system choose; getsockname reads the choice back.
    if (peer.socket == INVALID_SOCKET || bind(peer.socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(peer.socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 3;
    UniqueHandle worker(CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr));
    if (!worker) return 4;
    PostMessageW(benchWindow, PeerReadyMessage, ntohs(address.sin_port), 0);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    closesocket(peer.socket);
    WaitForSingleObject(worker.Get(), 2000);
    WSACleanup();
    return 0;
}
