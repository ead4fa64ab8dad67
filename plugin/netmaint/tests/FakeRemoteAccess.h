// A scripted stand-in for the remote-access calls: the connections that are "up", the result
// of each call, and a journal of what was called.
#pragma once

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "plugin/netmaint/RemoteAccess.h"

class FakeRemoteAccess : public IRemoteAccess {
public:
    struct Connection {
        std::wstring name;
        DWORD hangUpResult = 0;
    };
    std::vector<Connection> connections;
    DWORD secondEnumResult = ERROR_SUCCESS;  // what the enumeration into the buffer answers
    DWORD firstEnumResult = 0;               // used when nothing is up (0) or to force an error; 603 when connections are up
    DWORD deleteResult = 0;
    bool hangUpThrows = false;  // a layer that fails by throwing

    DWORD EnumConnections(RASCONNW* buffer, DWORD* bytes, DWORD* count) override {
        std::lock_guard lock(mutex_);
        ++enumCalls;
        if (!buffer) {
            if (connections.empty() || firstEnumResult != 0) {
                *count = 0;
                return firstEnumResult;
            }
            *bytes = static_cast<DWORD>(connections.size() * sizeof(RASCONNW));
            *count = static_cast<DWORD>(connections.size());
            return ERROR_BUFFER_TOO_SMALL;
        }
        firstEntrySize = buffer[0].dwSize;
        bufferBytes = *bytes;
        if (secondEnumResult != ERROR_SUCCESS) return secondEnumResult;
        for (size_t i = 0; i < connections.size(); ++i) {
            buffer[i].dwSize = sizeof(RASCONNW);
            buffer[i].hrasconn = reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(0x100 + i));
            wcsncpy(buffer[i].szEntryName, connections[i].name.c_str(), RAS_MaxEntryName);
        }
        *count = static_cast<DWORD>(connections.size());
        return ERROR_SUCCESS;
    }
    DWORD HangUp(HRASCONN connection) override {
        std::lock_guard lock(mutex_);
        if (hangUpThrows) throw std::bad_alloc();
        const size_t index = reinterpret_cast<uintptr_t>(connection) - 0x100;
        hungUp.push_back(index < connections.size() ? connections[index].name : L"?");
        return index < connections.size() ? connections[index].hangUpResult : ERROR_INVALID_HANDLE;
    }
    DWORD DeleteEntry(const wchar_t* phoneBook, const wchar_t* entryName) override {
        std::lock_guard lock(mutex_);
        deleted.push_back(entryName);
        phoneBookWasDefault = phoneBook == nullptr;
        return deleteResult;
    }

    int EnumCalls() {
        std::lock_guard lock(mutex_);
        return enumCalls;
    }

    int enumCalls = 0;
    DWORD firstEntrySize = 0;
    DWORD bufferBytes = 0;
    std::vector<std::wstring> hungUp;
    std::vector<std::wstring> deleted;
    bool phoneBookWasDefault = false;

private:
    std::mutex mutex_;
};
