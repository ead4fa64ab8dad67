// What the programs, the stand-ins of the system's own programs in peers/ and the test
// drivers agree on: window messages, window titles and classes, program file names, named
// events, mutexes, shared memory and the dialer's status port. Every program, such stand-in
// and test takes these from here. (The dialer substitute, a peer outside the system, writes
// the dialer's names itself on purpose, so that it checks the plug-in's instead of echoing
// them.)
// tests/support/contract.py mirrors the values for the Python drivers and
// common/tests/contract_test.py checks that both agree and that every route below is handled.
// Values are literals, one declaration a line, so that the check can read them.
#pragma once

#include <windows.h>

// ---- Installation and shared settings ----
inline constexpr wchar_t InstallFolderW[] = L"C:\\Program Files\\Marlo加速器\\";
inline constexpr wchar_t SettingsFileNameW[] = L"ver.ini";
inline constexpr wchar_t SettingsSectionW[] = L"QuellanSpeed";
inline constexpr char SettingsSectionA[] = "QuellanSpeed";

// ---- Program and library file names ----
inline constexpr wchar_t LauncherExeNameW[] = L"Marlo加速器.exe";
inline constexpr wchar_t ClientExeNameW[] = L"Marlo加速.exe";
inline constexpr wchar_t PluginExeNameW[] = L"QuellanSpeed.dat";
inline constexpr wchar_t DialerExeNameW[] = L"SpeedUpQn.exe";
inline constexpr wchar_t MarketExeNameW[] = L"Marlo集市.exe";
inline constexpr wchar_t SdkBridgeLibraryNameW[] = L"PaceKit.dll";

// ---- Windows found by other programs ----
inline constexpr wchar_t ClientWindowClassW[] = L"CWechatLoginWnd";
inline constexpr wchar_t ClientWindowTitleW[] = L"Marlo加速";
inline constexpr wchar_t ClientTrayMenuClassW[] = L"{D34A6D52-3FE6-4052-AF51-2DFBD836AD24}_QuellanTrayMenuWnd";
inline constexpr wchar_t PluginMainWindowTitleW[] = L"Quellan加速器";

// ---- Named objects ----
// A running client; "Global\" so that every session sees it.
inline constexpr wchar_t ClientInstanceEventName[] = L"Global\\QUELLAN_WECHAT_LOGIN";
inline constexpr wchar_t PluginInstanceMutexName[] = L"{5558BD57-C071-434C-B874-90146E6B8D28}";
// Session-local, as the dialer opens them.
inline constexpr wchar_t DisconnectEventName[] = L"EVENT_DISCONNECT_QUELLAN";
inline constexpr wchar_t EndDisconnectEventName[] = L"EVENT_END_DISCONNECT_QUELLAN";
inline constexpr wchar_t ProcessStartEventName[] = L"EVENT_PROCESSSTART_QUELLAN";
inline constexpr wchar_t ProcessNameMappingName[] = L"G_MM_QUELLAN";
inline constexpr DWORD ProcessNameMappingBytes = 260;
// Set by a finished download of the plug-in's web layer (opened by its narrow name there).
inline constexpr wchar_t QrDownloadEventName[] = L"EVENT_QR_DOWNRET_QUELLAN";
inline constexpr char QrDownloadEventNameA[] = "EVENT_QR_DOWNRET_QUELLAN";

// The dialer's status datagrams reach the plug-in on this UDP port (127.0.0.1).
inline constexpr unsigned short DialerStatusPort = 23537;

// ---- Window messages between the client and the plug-in ----
// Never renumber: the other program is built on its own.
inline constexpr UINT PM_CURRENT_LINE = 2024;      // both ways: client asks (posted), plug-in answers with currentLine (sent)
inline constexpr UINT PM_SPEED_STATUS = 2025;      // plug-in -> client: 0 or 2; to the plug-in: a query
inline constexpr UINT PM_SPEED_INVALIDATE = 2026;  // plug-in -> client: the acceleration right ended
inline constexpr UINT PM_CHANGE_LINE = 2027;       // client -> plug-in: wParam = line id
inline constexpr UINT PM_CONNECT = 2028;           // client -> plug-in: start the dialer
inline constexpr UINT PM_SESSION_REJECTED = 2029;  // plug-in -> client: the heartbeat was rejected
inline constexpr UINT PM_EXIT = 2124;              // client -> plug-in: close and end
inline constexpr UINT PM_VIP_STOP = 2125;          // client -> plug-in: no reaction

// ---- The plug-in's own messages ----
inline constexpr UINT PM_CONTROL_HOVER = 3024;     // "WX" control: wParam 1 enter / 0 leave
inline constexpr UINT PM_DIALER_STATUS = 3030;     // wParam kind (1 state, 2 text, 3 ping), lParam value
inline constexpr UINT PM_LINE_CONFIRM = 3031;      // wParam 1 change to selectedLine, 0 keep
inline constexpr UINT PM_NOTICE_HOVER = 3032;      // "noticeBtn": wParam 1 enter / 0 leave
inline constexpr UINT PM_OPEN_NOTICE = 3033;       // "noticeBtn" clicked
inline constexpr UINT PM_SHOW_PROCESS_BOX = 3912;  // also from any process
inline constexpr UINT PM_SHOW_REMINDER = 3913;
inline constexpr UINT PM_REFRESH_PROCESS_BOX = 3914;  // to the process notice box

// PM_DIALER_STATUS kinds.
inline constexpr WPARAM DialerStatusState = 1;
inline constexpr WPARAM DialerStatusText = 2;
inline constexpr WPARAM DialerStatusPing = 3;

// ---- The client's login window: what its workers, the launcher and the tray post ----
// Any process on the desktop can post these too, so none carries a pointer.
namespace ClientMsg {
inline constexpr UINT NotifyChangeLine = 1000;   // wParam: line index
inline constexpr UINT NotifySpeedFinish = 1001;
inline constexpr UINT TrayCallback = 3027;       // lParam: the mouse message
inline constexpr UINT TrayMenuOpen = 3028;       // no handling of its own
inline constexpr UINT Exit = 3029;               // tray menu "退出", the launcher
inline constexpr UINT Renavigate = 3030;
inline constexpr UINT MacInfo = 3031;
inline constexpr UINT StopMacInfoTimer = 3032;
inline constexpr UINT ShowFront = 3033;
inline constexpr UINT OpenChat = 3034;
inline constexpr UINT QrCodeFinish = 3035;       // wParam: the value for the page
inline constexpr UINT FinishExit = 3036;
inline constexpr UINT GameExit = 3037;           // msg_jsnotify_pubg_exit, from the game watch
inline constexpr UINT StartShopExit = 3038;
inline constexpr UINT AdvertLayout = 3039;
// The SDK bridge's callback, one message per report.
inline constexpr UINT SdkStarted = 4024;
inline constexpr UINT SdkStopped = 4025;
inline constexpr UINT SdkRetry = 4026;
inline constexpr UINT SdkRetryFailed = 4027;
}  // namespace ClientMsg

// ---- Who sends which message to whom ----
// A route names the sender, the parties whose window procedures handle the message (the real
// receiver and the stand-in that replaces it in the other program's tests) and the parties
// that receive it but, by design, have no handler.
namespace Contract {
enum Party : unsigned {
    Nobody = 0,
    Client = 1u << 0,         // client/
    Plugin = 1u << 1,         // plugin/
    Launcher = 1u << 2,       // launcher/
    PluginStandIn = 1u << 3,  // peers/plugin_standin: the plug-in in the client's tests
    ClientStandIn = 1u << 4,  // plugin/core/app/tests/StandInClient: the client in the plug-in's tests
    Desktop = 1u << 5,        // the shell or any other process
};

struct Route {
    UINT message;
    unsigned sender;
    unsigned handlers;
    unsigned withoutHandler;
};

// 3030 to 3033: the client's own workers hand their results over without a message; the
// numbers stay for any other sender. So does the plug-in's PM_DIALER_STATUS: the dialer's
// reports reach the controller through the window's queue.
inline constexpr Route Routes[] = {
    {PM_CURRENT_LINE, Client, Plugin | PluginStandIn, Nobody},
    {PM_CHANGE_LINE, Client, Plugin | PluginStandIn, Nobody},
    {PM_CONNECT, Client, Plugin | PluginStandIn, Nobody},
    {PM_EXIT, Client, Plugin | PluginStandIn, Nobody},
    {PM_VIP_STOP, Client, PluginStandIn, Plugin},
    {PM_SPEED_STATUS, Desktop, Plugin | PluginStandIn, Nobody},
    {PM_SHOW_PROCESS_BOX, Plugin | Desktop, Plugin, Nobody},
    {PM_CURRENT_LINE, Plugin, Client | ClientStandIn, Nobody},
    {PM_SPEED_STATUS, Plugin, Client | ClientStandIn, Nobody},
    {PM_SPEED_INVALIDATE, Plugin, Client | ClientStandIn, Nobody},
    {PM_SESSION_REJECTED, Plugin, ClientStandIn, Client},
    {PM_CONTROL_HOVER, Plugin, Nobody, Plugin},
    {PM_DIALER_STATUS, Desktop, Plugin, Nobody},
    {PM_LINE_CONFIRM, Plugin, Plugin, Nobody},
    {PM_NOTICE_HOVER, Plugin, Nobody, Plugin},
    {PM_OPEN_NOTICE, Plugin, Plugin, Nobody},
    {PM_SHOW_REMINDER, Desktop, Plugin, Nobody},
    {PM_REFRESH_PROCESS_BOX, Plugin, Plugin, Nobody},
    {ClientMsg::NotifyChangeLine, Desktop, Client, Nobody},
    {ClientMsg::NotifySpeedFinish, Desktop, Client, Nobody},
    {ClientMsg::TrayCallback, Desktop, Client, Nobody},
    {ClientMsg::TrayMenuOpen, Client, Nobody, Client},
    {ClientMsg::Exit, Client | Launcher | Desktop, Client, Nobody},
    {ClientMsg::Renavigate, Desktop, Client, Nobody},
    {ClientMsg::MacInfo, Desktop, Client, Nobody},
    {ClientMsg::StopMacInfoTimer, Desktop, Client, Nobody},
    {ClientMsg::ShowFront, Desktop, Client, Nobody},
    {ClientMsg::OpenChat, Desktop, Client, Nobody},
    {ClientMsg::QrCodeFinish, Desktop, Client, Nobody},
    {ClientMsg::FinishExit, Client, Client, Nobody},
    {ClientMsg::GameExit, Client, Client, Nobody},
    {ClientMsg::StartShopExit, Client, Client, Nobody},
    {ClientMsg::AdvertLayout, Desktop, Client, Nobody},
    {ClientMsg::SdkStarted, Client, Nobody, Client},
    {ClientMsg::SdkStopped, Client, Nobody, Client},
    {ClientMsg::SdkRetry, Client, Nobody, Client},
    {ClientMsg::SdkRetryFailed, Client, Nobody, Client},
};
}  // namespace Contract
