// The named objects and exit codes of the dialer's contract with the plug-in, as the dialer
// knows them: written here, not taken from the plug-in, so that the substitute checks the
// plug-in's names instead of repeating them.
#pragma once

#include <windows.h>

namespace DialerNames {

inline constexpr wchar_t DisconnectEvent[] = L"EVENT_DISCONNECT_QUELLAN";
inline constexpr wchar_t ProcessStartEvent[] = L"EVENT_PROCESSSTART_QUELLAN";
inline constexpr wchar_t ProcessNameMapping[] = L"G_MM_QUELLAN";
inline constexpr DWORD ProcessNameBytes = 260;
inline constexpr int ExitBadArguments = 892;

}  // namespace DialerNames
