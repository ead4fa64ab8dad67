"""What the programs agree on, for the Python drivers: the values of common/Contract.h.

common/tests/contract_test.py checks that every value here equals the header's, and that the
header has nothing this module lacks. Names are the header's; the login window's messages
sit in ClientMsg as they do there.
"""

# Installation and shared settings.
InstallFolderW = "C:\\Program Files\\Marlo加速器\\"
SettingsFileNameW = "ver.ini"
SettingsSectionW = "QuellanSpeed"
SettingsSectionA = "QuellanSpeed"

# Program and library file names.
LauncherExeNameW = "Marlo加速器.exe"
ClientExeNameW = "Marlo加速.exe"
PluginExeNameW = "QuellanSpeed.dat"
DialerExeNameW = "SpeedUpQn.exe"
MarketExeNameW = "Marlo集市.exe"
SdkBridgeLibraryNameW = "PaceKit.dll"

# Windows found by other programs.
ClientWindowClassW = "CWechatLoginWnd"
ClientWindowTitleW = "Marlo加速"
ClientTrayMenuClassW = "{D34A6D52-3FE6-4052-AF51-2DFBD836AD24}_QuellanTrayMenuWnd"
PluginMainWindowTitleW = "Quellan加速器"

# Named objects.
ClientInstanceEventName = "Global\\QUELLAN_WECHAT_LOGIN"
PluginInstanceMutexName = "{5558BD57-C071-434C-B874-90146E6B8D28}"
DisconnectEventName = "EVENT_DISCONNECT_QUELLAN"
EndDisconnectEventName = "EVENT_END_DISCONNECT_QUELLAN"
ProcessStartEventName = "EVENT_PROCESSSTART_QUELLAN"
ProcessNameMappingName = "G_MM_QUELLAN"
ProcessNameMappingBytes = 260
QrDownloadEventName = "EVENT_QR_DOWNRET_QUELLAN"
QrDownloadEventNameA = "EVENT_QR_DOWNRET_QUELLAN"

DialerStatusPort = 23537

# Window messages between the client and the plug-in.
PM_CURRENT_LINE = 2024
PM_SPEED_STATUS = 2025
PM_SPEED_INVALIDATE = 2026
PM_CHANGE_LINE = 2027
PM_CONNECT = 2028
PM_SESSION_REJECTED = 2029
PM_EXIT = 2124
PM_VIP_STOP = 2125

# The plug-in's own messages.
PM_CONTROL_HOVER = 3024
PM_DIALER_STATUS = 3030
PM_LINE_CONFIRM = 3031
PM_NOTICE_HOVER = 3032
PM_OPEN_NOTICE = 3033
PM_SHOW_PROCESS_BOX = 3912
PM_SHOW_REMINDER = 3913
PM_REFRESH_PROCESS_BOX = 3914

DialerStatusState = 1
DialerStatusText = 2
DialerStatusPing = 3


class ClientMsg:
    """The client's login window: what its workers, the launcher and the tray post."""
    NotifyChangeLine = 1000
    NotifySpeedFinish = 1001
    TrayCallback = 3027
    TrayMenuOpen = 3028
    Exit = 3029
    Renavigate = 3030
    MacInfo = 3031
    StopMacInfoTimer = 3032
    ShowFront = 3033
    OpenChat = 3034
    QrCodeFinish = 3035
    FinishExit = 3036
    GameExit = 3037
    StartShopExit = 3038
    AdvertLayout = 3039
    SdkStarted = 4024
    SdkStopped = 4025
    SdkRetry = 4026
    SdkRetryFailed = 4027


def process_tag(exe_name):
    """How the road's timeline names a process: 'name="<file name>"'."""
    return 'name="%s"' % exe_name
