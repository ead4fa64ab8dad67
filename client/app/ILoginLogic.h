// What the login window asks of the process's start-up object.
#pragma once

#include <windows.h>

#include <string>

class ILoginLogic {
public:
    virtual ~ILoginLogic() = default;
    // Starts the DNS setting worker, once per process.
    virtual void StartDnsWorker() = 0;
    // Writes the network record's four texts into the client folder's "ver.ini".
    virtual void SaveNetworkInfo() = 0;
    // The start-up network probe's thread (workers wait for it before probing again).
    virtual HANDLE GetNetworkThread() = 0;
    virtual std::wstring GetStartArgument() = 0;
};
