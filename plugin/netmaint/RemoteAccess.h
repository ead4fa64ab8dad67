// The remote-access (RAS) calls of the VPN cleanup, behind a small interface: the system's
// rasapi32 in the program, a scripted double in tests (Wine's rasapi32 succeeds and does
// nothing, so a test against it would prove nothing).
#pragma once

#include <windows.h>
#include <ras.h>
#include <raserror.h>

class IRemoteAccess {
public:
    virtual ~IRemoteAccess() = default;
    // RasEnumConnectionsW: `connections` may be null with *bytes 0 to ask for the size.
    virtual DWORD EnumConnections(RASCONNW* connections, DWORD* bytes, DWORD* count) = 0;
    // RasHangUpW.
    virtual DWORD HangUp(HRASCONN connection) = 0;
    // RasDeleteEntryW; a null phone book is the default one.
    virtual DWORD DeleteEntry(const wchar_t* phoneBook, const wchar_t* entryName) = 0;
};

// The system's remote-access functions.
class SystemRemoteAccess : public IRemoteAccess {
public:
    DWORD EnumConnections(RASCONNW* connections, DWORD* bytes, DWORD* count) override;
    DWORD HangUp(HRASCONN connection) override;
    DWORD DeleteEntry(const wchar_t* phoneBook, const wchar_t* entryName) override;
};

// One instance for the program.
IRemoteAccess& SystemRemoteAccessInstance();
