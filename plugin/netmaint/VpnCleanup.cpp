#include "plugin/netmaint/VpnCleanup.h"

#include "plugin/netmaint/NetworkProfiles.h"
#include "plugin/log/DebugLog.h"

namespace {

// The enumeration buffer, from the process heap, zero-filled.
class HeapBuffer {
public:
    explicit HeapBuffer(DWORD bytes) : data_(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)) {}
    ~HeapBuffer() {
        if (data_) HeapFree(GetProcessHeap(), 0, data_);
    }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    void* Get() const { return data_; }

private:
    void* data_;
};

// Everything after the first log line.
DWORD HangUpAndForget(IRemoteAccess& remoteAccess) {
    DWORD bytes = 0;
    DWORD count = 0;
    DWORD result = remoteAccess.EnumConnections(nullptr, &bytes, &count);
    if (result != ERROR_BUFFER_TOO_SMALL) return result;
    // Whole entries only: a size the platform reports short of one entry cannot be walked.
    if (bytes < sizeof(RASCONNW)) bytes = sizeof(RASCONNW);
    HeapBuffer buffer(bytes);
    if (!buffer.Get()) {
        WriteDebugLog(L"HeapAlloc failed!");
        return 0;
    }
    auto* connections = static_cast<RASCONNW*>(buffer.Get());
    connections[0].dwSize = sizeof(RASCONNW);
    result = remoteAccess.EnumConnections(connections, &bytes, &count);
    if (result == ERROR_SUCCESS) {
        // Never past the buffer, whatever count the platform reports.
        const DWORD fits = bytes / sizeof(RASCONNW);
        const DWORD entries = count < fits ? count : fits;
        for (DWORD i = 0; i < entries; ++i) {
            RASCONNW& connection = connections[i];
            connection.szEntryName[RAS_MaxEntryName] = L'\0';
            const DWORD hangUp = remoteAccess.HangUp(connection.hrasconn);
            if (hangUp != ERROR_SUCCESS) {
                result = hangUp;
                WriteDebugLog(L"RasHangUp failed with error %d", static_cast<int>(hangUp));
            } else {
                WriteDebugLog(L"断开 %s 链接", connection.szEntryName);
            }
            if (wcscmp(connection.szEntryName, DialerConnectionName) == 0) {
                result = remoteAccess.DeleteEntry(nullptr, connection.szEntryName);
                WriteDebugLog(L"删除 %s", connection.szEntryName);
            }
        }
    }
    CleanupNetworkProfiles(DialerConnectionName);
    return result;
}

}  // namespace

DWORD CleanupVpnConnections(IRemoteAccess& remoteAccess) {
    WriteDebugLog(L"清理vpn设置");
    // A failure that throws (out of memory in the walk, a remote-access layer that throws)
    // ends the cleanup where it is, with its line in the log.
    try {
        return HangUpAndForget(remoteAccess);
    } catch (...) {
        WriteDebugLog(L"error....");
        return ERROR_INTERNAL_ERROR;
    }
}
