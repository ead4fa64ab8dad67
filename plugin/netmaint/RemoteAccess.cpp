/*
 * Passes each call unchanged to its RAS function and returns that function's code, so callers
 * handle the system's own error values.
 */
#include "plugin/netmaint/RemoteAccess.h"

DWORD SystemRemoteAccess::EnumConnections(RASCONNW* connections, DWORD* bytes, DWORD* count) {
    return RasEnumConnectionsW(connections, bytes, count);
}

DWORD SystemRemoteAccess::HangUp(HRASCONN connection) {
    return RasHangUpW(connection);
}

DWORD SystemRemoteAccess::DeleteEntry(const wchar_t* phoneBook, const wchar_t* entryName) {
    return RasDeleteEntryW(phoneBook, entryName);
}

IRemoteAccess& SystemRemoteAccessInstance() {
    // Built on the first call and shared afterwards.
    static SystemRemoteAccess instance;
    return instance;
}
