// After the dialer has ended: hang up every remote-access connection still up, delete the
// dialer's phone-book entry and the network-location profiles that name it.
#pragma once

#include <windows.h>

#include "plugin/netmaint/RemoteAccess.h"

// The dialer's phone-book entry and the profile filter.
inline constexpr wchar_t DialerConnectionName[] = L"quellan";

// Returns the last remote-access result (0 on success). With no connection up nothing is
// cleaned, the profiles neither. A step that throws ends it: "error...." and
// ERROR_INTERNAL_ERROR.
DWORD CleanupVpnConnections(IRemoteAccess& remoteAccess);
